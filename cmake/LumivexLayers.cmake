# Which folder may include which.
#
# Sources include headers by their path from the source root ("core/x.h",
# "algorithms/y.h"). Putting the source root on every include path would let
# any folder include any other, so no target gets it. Instead every target
# gets an include root of its own in the build tree, holding symbolic links to
# the folders (or single headers) it publishes and nothing else:
#
#   <build>/layers/lumivex_core/core             -> <source>/core
#   <build>/layers/lumivex_algorithms/algorithms -> <source>/algorithms
#   <build>/layers/lumivex_commands/document/commands -> <source>/document/commands
#
# A library publishes its root PUBLIC, so a target sees its own folder and the
# folders of the libraries it links, directly or through their PUBLIC links:
# the ordinary CMake rules (PUBLIC versus PRIVATE linking) decide the layering.
# The core links nothing of ours and cannot include algorithms/ or document/;
# nothing below document/'s Qt half links Qt, so no Qt header is found there
# either. A wrong include fails with "file not found" at the line that has it;
# tests/layers checks a few.
#
# The links are made when CMake configures (Linux and other systems with
# symbolic links); the compiler reports headers by their path through them.

# lumivex_expose(<target> <PUBLIC|PRIVATE> <path>...): makes each <path> of the
# source tree (a folder or a header) visible to <target> (and, when PUBLIC, to
# whatever links it) under the same name.
function(lumivex_expose target scope)
  set(root ${PROJECT_BINARY_DIR}/layers/${target})
  foreach(path IN LISTS ARGN)
    get_filename_component(parent ${root}/${path} DIRECTORY)
    file(MAKE_DIRECTORY ${parent})
    file(CREATE_LINK ${PROJECT_SOURCE_DIR}/${path} ${root}/${path} SYMBOLIC)
  endforeach()
  target_include_directories(${target} ${scope} ${root})
endfunction()
