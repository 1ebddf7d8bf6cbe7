// gen_description - writes a generated description to standard output, for
// measuring zeldbc itself (peak memory with /usr/bin/time -v):
//   gen_description wide ROOTS CASES     609 250 gives about 50 MB
//   gen_description named COUNT
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "description_gen.h"

int main(int argc, char** argv) {
    std::string text;
    if (argc == 4 && std::strcmp(argv[1], "wide") == 0) {
        text = zel::bench::WideDescription(std::atoi(argv[2]), std::atoi(argv[3]));
    } else if (argc == 3 && std::strcmp(argv[1], "named") == 0) {
        text = zel::bench::NamedDescription(std::atoi(argv[2]));
    } else {
        std::fprintf(stderr, "usage: gen_description wide ROOTS CASES | named COUNT\n");
        return 2;
    }
    return std::fwrite(text.data(), 1, text.size(), stdout) == text.size() ? 0 : 1;
}
