#include <gtest/gtest.h>

#include "document/commands/file_title.h"

TEST(FileTitle, NameWithoutItsLastExtension)
{
    const std::pair<std::string, std::string> cases[] = {
        {"in/a.b.jpg", "a.b"},
        {"photo.bmp", "photo"},
        {"photo.BMP", "photo"},
        {"noext", "noext"},
        {"/x/noextension", "noextension"},
        {"/x.y/photo.bmp", "photo"},  // a dot in a folder's name is not the extension's
        {"/x.y/photo", "photo"},
        {"a./b", "b"},
        {".hidden", ""},
        {"dir/.hidden", ""},
        {"trailing.", "trailing"},
        {"a..b", "a."},
        {"dir/", ""},
        {"", ""},
        {".", ""},
        {"..", "."},
        {"name with spaces.tif", "name with spaces"},
        {"\xff\xfe.bmp", "\xff\xfe"},                    // not UTF-8: the bytes are kept as they are
        {"d\xe9j\xe0/caf\xe9.v1.png", "caf\xe9.v1"},     // Latin-1 bytes in folder and name
        {"\xc3\xa9t\xc3\xa9.jpg", "\xc3\xa9t\xc3\xa9"},  // UTF-8
    };
    for (const auto& [path, title] : cases)
        EXPECT_EQ(FileTitle(path), title) << path;
}
