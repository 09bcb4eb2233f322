#include "document/commands/batch_names.h"

#include <algorithm>
#include <filesystem>

std::string BatchFileTitle(const std::string& path)
{
    const std::string name = std::filesystem::path(path).filename().string();
    const std::size_t dot = name.rfind('.');
    return dot == std::string::npos ? name : name.substr(0, dot);
}

std::vector<std::string> BatchOutputNames(const std::vector<std::string>& titles, const std::string& extension)
{
    std::vector<std::string> used;
    used.reserve(titles.size());
    for (const std::string& title : titles) {
        // Two inputs with the same title would overwrite each other's result.
        std::string name = title + extension;
        for (int n = 2; std::find(used.begin(), used.end(), name) != used.end(); ++n)
            name = title + " (" + std::to_string(n) + ")" + extension;
        used.push_back(name);
    }
    return used;
}
