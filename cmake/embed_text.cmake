# Writes a C++ source that holds a text file as a byte array:
#   cmake -DIN=file -DOUT=file.cpp -DNAMESPACE=ns -DSYMBOL=kName -P embed_text.cmake
# defines `extern const char SYMBOL[]` (NUL-terminated) and
# `extern const size_t SYMBOLSize` (the length without the NUL).
file(READ "${IN}" hex HEX)
string(LENGTH "${hex}" digits)
math(EXPR size "${digits} / 2")
string(REGEX REPLACE "([0-9a-f][0-9a-f])" "0x\\1," bytes "${hex}")
string(REGEX REPLACE "((0x..,){32})" "\\1\n" bytes "${bytes}")
file(WRITE "${OUT}.tmp"
  "// Generated from ${IN}; do not edit.\n#include <cstddef>\nnamespace ${NAMESPACE} {\n"
  "extern const char ${SYMBOL}[];\nextern const size_t ${SYMBOL}Size;\n"
  "const char ${SYMBOL}[] = {\n${bytes}0};\nconst size_t ${SYMBOL}Size = ${size};\n}\n")
file(RENAME "${OUT}.tmp" "${OUT}")
