# header_fragments.awk - the code fragments of a header's comments (the
# lines that begin "**   |") as one C program: each run of such lines is
# the body of a function, and main calls them in order, so that every
# fragment compiles and the examples run.
BEGIN {
    print "#include <stdio.h>"
    print "#include <stdlib.h>"
    print "#include <string.h>"
    print "#include <zeldb/zeldb.h>"
    print "#include <zeldb/keys.h>"
    n = 0
    open = 0
}
/^\*\*   \|/ {
    if (!open) {
        n++
        printf "static void fragment_%d(void) {\n", n
        open = 1
    }
    sub(/^\*\*   \| ?/, "")
    print "    " $0
    next
}
{
    if (open) print "}"
    open = 0
}
END {
    if (open) print "}"
    print "int main(void) {"
    for (i = 1; i <= n; i++) printf "    fragment_%d();\n", i
    printf "    return %d;\n}\n", n == 0
}
