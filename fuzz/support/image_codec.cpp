/*
** image_codec.cpp - see image_codec.h.
*/
#include "fuzz/support/image_codec.h"

#include "fuzz/support/scenario.h"

namespace zel {
namespace fuzz {

namespace {

template <class T, class Read>
void Table(Reader& in, std::vector<T>* out, Read read) {
    for (uint32_t n = in.U16(); n > 0 && !in.AtEnd(); n--) out->push_back(read());
}

void Records(Reader& in, std::vector<uint8_t>* out, size_t size) {
    for (uint32_t n = in.U16(); n > 0 && in.pos + size <= in.size; n--)
        for (size_t i = 0; i < size; i++) out->push_back(in.U8());
}

struct Writer {
    std::string out;
    void U8(uint32_t v) { out += static_cast<char>(v & 0xFF); }
    void U16(uint32_t v) { U8(v), U8(v >> 8); }
    void U32(uint32_t v) { U16(v), U16(v >> 16); }
    void Bytes(const uint8_t* p, size_t n) {
        if (p != nullptr) out.append(reinterpret_cast<const char*>(p), n);
    }
};

} // namespace

size_t DecodeImage(const uint8_t* data, size_t size, ImageBuilder* b) {
    Reader in(data, size);
    Table(in, &b->nodes, [&] {
        const uint32_t ref = in.U32();
        return Node{ref, in.U32()};
    });
    for (uint32_t n = in.U16(); n > 0 && !in.AtEnd(); n--) {
        b->directoryKeys.push_back(in.U16());
        b->directoryNodes.push_back(in.U32());
    }
    for (uint32_t n = in.U16(); n > 0 && !in.AtEnd(); n--) {
        b->compositeKeys.push_back(in.U16());
        b->compositePartCounts.push_back(in.U16());
        b->compositeFirstParts.push_back(in.U32());
    }
    Table(in, &b->compositeParts, [&] { return in.U32(); });
    for (uint32_t n = in.U16(); n > 0 && !in.AtEnd(); n--) {
        b->optionCategories.push_back(in.U16());
        b->optionItemCounts.push_back(in.U16());
        b->optionFirstItems.push_back(in.U32());
    }
    for (uint32_t n = in.U16(); n > 0 && !in.AtEnd(); n--) {
        b->optionItemIds.push_back(in.U16());
        b->optionItemValues.push_back(in.U32());
    }
    Table(in, &b->int32Pool, [&] { return static_cast<int32_t>(in.U32()); });
    Table(in, &b->int16Pool, [&] { return in.U16(); });
    Table(in, &b->bytePool, [&] { return in.U8(); });
    for (uint32_t n = in.U16(); n > 0 && !in.AtEnd(); n--) b->stringPool += static_cast<char>(in.U8());
    Records(in, &b->parameterSetSelectors, PARAMETER_SET_SELECTOR_SIZE);
    Records(in, &b->parameterSetPartA, PARAMETER_SET_PART_A_SIZE);
    Records(in, &b->parameterSetPartB, PARAMETER_SET_PART_B_SIZE);
    Records(in, &b->parameterSetPartC, PARAMETER_SET_PART_C_SIZE);
    Records(in, &b->parameterSetPartD, PARAMETER_SET_PART_D_SIZE);
    return in.pos < size ? in.pos : size;
}

std::string EncodeImage(const DataBaseImage& img) {
    Writer w;
    w.U16(img.nodeCount);
    for (uint32_t i = 0; i < img.nodeCount; i++) w.U32(img.nodes[i].ref), w.U32(img.nodes[i].info);
    w.U16(img.directoryCount);
    for (uint32_t i = 0; i < img.directoryCount; i++)
        w.U16(img.directoryKeys[i]), w.U32(img.directoryNodes[i]);
    w.U16(img.compositeCount);
    for (uint32_t i = 0; i < img.compositeCount; i++)
        w.U16(img.compositeKeys[i]), w.U16(img.compositePartCounts[i]),
            w.U32(img.compositeFirstParts[i]);
    w.U16(img.compositePartCount);
    for (uint32_t i = 0; i < img.compositePartCount; i++) w.U32(img.compositeParts[i]);
    w.U16(img.optionListCount);
    for (uint32_t i = 0; i < img.optionListCount; i++)
        w.U16(img.optionCategories[i]), w.U16(img.optionItemCounts[i]),
            w.U32(img.optionFirstItems[i]);
    w.U16(img.optionItemCount);
    for (uint32_t i = 0; i < img.optionItemCount; i++)
        w.U16(img.optionItemIds[i]), w.U32(img.optionItemValues[i]);
    w.U16(img.int32Count);
    for (uint32_t i = 0; i < img.int32Count; i++) w.U32(static_cast<uint32_t>(img.int32Pool[i]));
    w.U16(img.int16Count);
    for (uint32_t i = 0; i < img.int16Count; i++) w.U16(img.int16Pool[i]);
    w.U16(img.byteCount);
    w.Bytes(img.bytePool, img.byteCount);
    w.U16(img.stringCount);
    w.Bytes(reinterpret_cast<const uint8_t*>(img.stringPool), img.stringCount);
    w.U16(img.parameterSetSelectorCount);
    w.Bytes(img.parameterSetSelectors, size_t{img.parameterSetSelectorCount} * PARAMETER_SET_SELECTOR_SIZE);
    w.U16(img.parameterSetPartACount);
    w.Bytes(img.parameterSetPartA, size_t{img.parameterSetPartACount} * PARAMETER_SET_PART_A_SIZE);
    w.U16(img.parameterSetPartBCount);
    w.Bytes(img.parameterSetPartB, size_t{img.parameterSetPartBCount} * PARAMETER_SET_PART_B_SIZE);
    w.U16(img.parameterSetPartCCount);
    w.Bytes(img.parameterSetPartC, size_t{img.parameterSetPartCCount} * PARAMETER_SET_PART_C_SIZE);
    w.U16(img.parameterSetPartDCount);
    w.Bytes(img.parameterSetPartD, size_t{img.parameterSetPartDCount} * PARAMETER_SET_PART_D_SIZE);
    return w.out;
}

} // namespace fuzz
} // namespace zel
