/*
** read_file.h - a whole file as bytes, for the tests that compare texts and
** compile fixtures.  A file that cannot be read gives "".
*/
#ifndef ZELDB_TESTS_SUPPORT_READ_FILE_H
#define ZELDB_TESTS_SUPPORT_READ_FILE_H

#include <fstream>
#include <sstream>
#include <string>

namespace zel {

inline std::string ReadFile(const std::string& path) {
    std::ifstream f(path, std::ios::binary);
    std::stringstream ss;
    ss << f.rdbuf();
    return ss.str();
}

} // namespace zel

#endif /* ZELDB_TESTS_SUPPORT_READ_FILE_H */
