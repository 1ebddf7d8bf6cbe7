/*
 * Each of these four functions ignores its arguments and returns an empty string or a
 * default-constructed ImageStats.
 */
#include "tools/dsl/dsl.h"
namespace zel {
std::string EmitCpp(const DataBaseImage&, const std::string&) { return ""; }
ImageStats ComputeStats(const DataBaseImage&) { return ImageStats(); }
std::string FormatStats(const ImageStats&) { return ""; }
std::string DecompileImage(const DataBaseImage&) { return ""; }
}
