// How a batch names its results: the rules of lumivex-cli -O, toolkit-free, so
// that every front end that writes a folder of results (the command line, the
// Python module) names them alike.
#pragma once

#include <string>
#include <vector>

// The output file names of a batch whose results have these titles, in input
// order: TITLE.bmp, and for a title already used TITLE (2).bmp, TITLE (3).bmp, ...
// (with extension in place of ".bmp").
std::vector<std::string> BatchOutputNames(const std::vector<std::string>& titles, const std::string& extension = ".bmp");
