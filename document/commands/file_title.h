// The title a picture's file gives its window and its results, one rule for the
// workbench, lumivex-cli and the Python module.
//
// File names are bytes (on Linux they need not be UTF-8), so the rule works on
// bytes and cuts only at '/' and '.', which never occur inside a multi-byte
// UTF-8 sequence: the workbench can apply it to QFile::encodeName(path) and
// decode the result without changing any other character.
#pragma once

#include <string>
#include <string_view>

// The file name (after the last '/') without its extension: everything before
// the name's last '.', or the whole name when it has none. "in/a.b.jpg" gives
// "a.b", "/x.y/photo" gives "photo", ".hidden" gives "".
std::string FileTitle(std::string_view path);
