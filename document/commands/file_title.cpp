/*
 * Keeps what follows the last '/', then cuts at the name's last '.'; without a '.', rfind's npos
 * keeps the whole name.
 */
#include "document/commands/file_title.h"

std::string FileTitle(std::string_view path)
{
    const std::size_t slash = path.rfind('/');
    const std::string_view name = slash == std::string_view::npos ? path : path.substr(slash + 1);
    return std::string(name.substr(0, name.rfind('.')));
}
