// Operations not written yet. Each engineer moves a definition out of this file into its
// subsystem's source when implementing it; the file is deleted once empty.
#include "core/app/app.h"
#include "core/storage/files.h"

namespace quillmar {


}  // namespace quillmar
