/*
** interim_image.cpp - a small hand-written image that stands in for the
** shipped database until the description compiler generates it.
**
** Keys: 0x0002 "1.32"; 0x0004 1; 0x2007 the five 32-bit numbers; 0x1003
** the paper size chosen by integer parameter 28 (9: 21000 x 29700,
** 11: 14800 x 21000).
*/
#include "content/content.h"

namespace zel {

namespace {

const Node kNodes[] = {
    {(NODE_TEXT << 24) | 0, (0x0002u << 16) | 5},         /* 0: "1.32" */
    {(NODE_INT8 << 24) | 5, (0x0004u << 16) | 1},         /* 1: 1 */
    {(NODE_INT32 << 24) | 0, (0x2007u << 16) | 5},        /* 2: five numbers */
    {(NODE_GUARDED_LIST << 24) | 4, (28u << 16) | 2},     /* 3: paper sizes */
    {(NODE_GUARD << 24) | 6, (11u << 16) | 1},            /* 4: A5 */
    {(NODE_GUARD << 24) | 7, (9u << 16) | 1},             /* 5: A4 */
    {(NODE_INT16 << 24) | 0, (0x1003u << 16) | 2},        /* 6: 14800, 21000 */
    {(NODE_UINT16 << 24) | 1, (0x1003u << 16) | 2},       /* 7: 21000, 29700 */
};

const uint16_t kDirectoryKeys[] = {0x0002, 0x0004, 0x1003, 0x2007};
const uint32_t kDirectoryNodes[] = {0, 1, 3, 2};
const int32_t kInt32Pool[] = {255, 16711680, 65535, -1, -1};
const uint16_t kInt16Pool[] = {14800, 21000, 29700};
const uint8_t kBytePool[] = {'1', '.', '3', '2', 0, 1};

} // namespace

const DataBaseImage kShippedImage = {
    kNodes, sizeof kNodes / sizeof kNodes[0],
    kDirectoryKeys, sizeof kDirectoryKeys / sizeof kDirectoryKeys[0], kDirectoryNodes,
    nullptr, nullptr, nullptr, 0, nullptr, 0,          /* composite tables */
    nullptr, nullptr, nullptr, 0, nullptr, nullptr, 0, /* option tables */
    kInt32Pool, 5,
    kInt16Pool, 3,
    kBytePool, sizeof kBytePool,
    nullptr, 0,
    nullptr, 0, nullptr, 0, nullptr, 0, nullptr, 0, nullptr, 0,
};

} // namespace zel
