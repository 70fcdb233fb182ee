// BackendChoice: the table's order, the candidate QUILLMAR_BACKENDS names, and what happens when
// the named one is missing, unknown or not offered by the desktop.
#include "gtk/backend_choice.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace quillmar::gtk {
namespace {

struct Offer {
  std::string name;
  bool automatic;
  bool offered;
};

// Chooses "paste" among `offers` under `overrides`: the name chosen and every candidate tried.
std::pair<std::string, std::vector<std::string>> choosePaste(const char* overrides,
                                                             const std::vector<Offer>& offers) {
  std::vector<std::string> tried;
  std::vector<BackendCandidate> candidates;
  for (const auto& offer : offers) {
    candidates.push_back({offer.name, offer.automatic, [&tried, offer] {
                            tried.push_back(offer.name);
                            return offer.offered;
                          }});
  }
  BackendChoice choice(overrides);
  std::string chosen = choice.choose("paste", candidates);
  return {chosen, tried};
}

TEST(BackendChoice, TableOrderUnlessAnOfferedCandidateIsNamed) {
  const std::vector<Offer> offers{{"xtest", false, true},
                                  {"virtual-keyboard", true, false},
                                  {"portal", true, true},
                                  {"clipboard", true, true}};
  struct Case {
    const char* overrides;
    std::string chosen;
    std::vector<std::string> tried;
  };
  const std::vector<Case> cases{
      {nullptr, "portal", {"virtual-keyboard", "portal"}},
      {"", "portal", {"virtual-keyboard", "portal"}},
      {"paste=clipboard", "clipboard", {"clipboard"}},
      // Named, even where it is not tried by itself.
      {"paste=xtest", "xtest", {"xtest"}},
      {"clipboard=x11,paste=clipboard", "clipboard", {"clipboard"}},
      // Not offered here: tried once, then the usual order.
      {"paste=virtual-keyboard", "portal", {"virtual-keyboard", "portal"}},
      // Unknown names and malformed pairs change nothing.
      {"paste=telepathy", "portal", {"virtual-keyboard", "portal"}},
      {"paste,=clipboard,paste=", "portal", {"virtual-keyboard", "portal"}},
      {"Paste=clipboard", "portal", {"virtual-keyboard", "portal"}},
      // The last pair for a service wins.
      {"paste=portal,paste=clipboard", "clipboard", {"clipboard"}},
  };
  for (const auto& c : cases) {
    const auto [chosen, tried] = choosePaste(c.overrides, offers);
    EXPECT_EQ(chosen, c.chosen) << (c.overrides ? c.overrides : "(unset)");
    EXPECT_EQ(tried, c.tried) << (c.overrides ? c.overrides : "(unset)");
  }
}

TEST(BackendChoice, NothingOfferedChoosesNothing) {
  const auto [chosen, tried] =
      choosePaste("paste=portal", {{"portal", true, false}, {"clipboard", true, false}});
  EXPECT_EQ(chosen, "");
  EXPECT_EQ(tried, (std::vector<std::string>{"portal", "clipboard"}));
}

}  // namespace
}  // namespace quillmar::gtk
