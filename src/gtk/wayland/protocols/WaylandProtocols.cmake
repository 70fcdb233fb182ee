# Code of Wayland protocols generated at build time from the XML in this folder (see
# README.md here), or from KDE's protocols as Debian's plasma-wayland-protocols installs them:
# wayland_protocol_code(<variable> <client|server> <protocol>...) appends the generated header
# and interface code of each protocol to <variable>; the headers go to
# <current binary dir>/protocols.
find_program(WAYLAND_SCANNER wayland-scanner REQUIRED)
find_package(PlasmaWaylandProtocols REQUIRED)
set(QUILLMAR_PROTOCOL_XML_DIR ${CMAKE_CURRENT_LIST_DIR})

function(wayland_protocol_code variable side)
  set(files ${${variable}})
  foreach(protocol ${ARGN})
    set(xml ${QUILLMAR_PROTOCOL_XML_DIR}/${protocol}.xml)
    if(NOT EXISTS ${xml})
      set(xml ${PLASMA_WAYLAND_PROTOCOLS_DIR}/${protocol}.xml)
    endif()
    set(out ${CMAKE_CURRENT_BINARY_DIR}/protocols/${protocol})
    add_custom_command(
      OUTPUT ${out}-${side}-protocol.h ${out}-protocol.c
      COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_CURRENT_BINARY_DIR}/protocols
      COMMAND ${WAYLAND_SCANNER} ${side}-header ${xml} ${out}-${side}-protocol.h
      COMMAND ${WAYLAND_SCANNER} private-code ${xml} ${out}-protocol.c
      DEPENDS ${xml}
      COMMENT "Generating the ${protocol} ${side} code")
    list(APPEND files ${out}-${side}-protocol.h ${out}-protocol.c)
  endforeach()
  set(${variable} ${files} PARENT_SCOPE)
endfunction()
