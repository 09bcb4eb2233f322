/*
 * Builds the output names for a batch in input order, adding a counter to any name already taken.
 */
#include "document/commands/batch_names.h"

#include <algorithm>

std::vector<std::string> BatchOutputNames(const std::vector<std::string>& titles, const std::string& extension)
{
    std::vector<std::string> used;
    used.reserve(titles.size());
    for (const std::string& title : titles) {
        // Two inputs with the same title would overwrite each other's result.
        std::string name = title + extension;
        // The check covers every earlier name, including numbered ones, so titles a, a (2), a give
        // a.bmp, a (2).bmp, a (3).bmp.
        for (int n = 2; std::find(used.begin(), used.end(), name) != used.end(); ++n)
            name = title + " (" + std::to_string(n) + ")" + extension;
        used.push_back(name);
    }
    return used;
}
