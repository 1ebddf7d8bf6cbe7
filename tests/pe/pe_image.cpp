/*
** pe_image.cpp - see pe_image.h.  Every field read from the file is checked
** against the file's size or the image's size before it is used, so a
** damaged file is refused with a message, never followed.
*/
#include "tests/pe/pe_image.h"

#include <stdarg.h>
#include <stdio.h>
#include <string.h>
#include <strings.h>
#include <sys/mman.h>
#include <unistd.h>

#include "tests/pe/stdcall_thunk.h"

namespace pe {

namespace {

// Loads a 32-bit x86 PE DLL from a file into anonymous memory in this process, checking every
// field it reads against the file or image size. Load reads the file and drives one Loader through
// Headers, Map, Sections, Relocate, BindImports, Exports and Protect in that order, stopping at
// the first step that fails. Loader's steps share the data-directory arrays, the COFF
// characteristics and the Module being filled in. Once the image is mapped, any later failure
// unmaps it and resets the Module. Lookups by name, ordinal or RVA then read only the vectors that
// Exports and Sections recorded.
const uint32_t kScnExecute = 0x20000000u, kScnRead = 0x40000000u, kScnWrite = 0x80000000u;
const uint32_t kScnUninitialized = 0x00000080u;
const uint16_t kMachineI386 = 0x014C, kFileDll = 0x2000, kFileRelocsStripped = 0x0001,
               kMagicPe32 = 0x010B;
enum {
    DIR_EXPORT = 0,
    DIR_IMPORT = 1,
    DIR_BASERELOC = 5,
    DIR_TLS = 9,
    DIR_DELAY_IMPORT = 13,
    DIR_CLR = 14
};
const uint32_t kDllProcessDetach = 0, kDllProcessAttach = 1;

// Little-endian reads that work at any alignment, so fields can be read straight out of the file
// bytes or the mapped image.
uint16_t U16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | p[1] << 8); }
uint32_t U32(const uint8_t* p) {
    return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 |
           static_cast<uint32_t>(p[2]) << 16 | static_cast<uint32_t>(p[3]) << 24;
}

// The format attribute makes the compiler check each call's arguments against the format string.
std::string Fmt(const char* fmt, ...) __attribute__((format(printf, 1, 2)));
std::string Fmt(const char* fmt, ...) {
    char text[512];
    va_list ap;
    va_start(ap, fmt);
    // Longer messages are cut off at 511 characters; vsnprintf always ends the text with a NUL.
    vsnprintf(text, sizeof text, fmt, ap);
    va_end(ap);
    return text;
}

/* [offset, offset + length) lies within [0, limit). */
bool Within(uint64_t offset, uint64_t length, uint64_t limit) {
    // Subtracting instead of adding keeps the check from overflowing. For example, offset
    // 0xFFFFFFF0 with length 0x20 and limit 0x1000 fails at the first test rather than wrapping
    // around.
    return offset <= limit && length <= limit - offset;
}

// Holds the state that the load steps share. file must outlive the Loader, and each failing step
// records its reason through Fail. Directories beyond the count the file gives stay zero, which
// means absent.
struct Loader {
    const std::vector<uint8_t>& file;
    Module* m;
    std::string* error;
    uint32_t dirRva[16] = {}, dirSize[16] = {};
    uint16_t fileCharacteristics = 0;

    bool Fail(const std::string& why) {
        *error = why;
        return false;
    }

    /* A NUL-terminated name at rva inside the image. */
    bool NameAt(uint32_t rva, std::string* out) {
        // A name counts only if its NUL also lies inside the image, so n never reaches the
        // remaining length.
        if (rva >= m->imageSize) return false;
        const char* p = reinterpret_cast<const char*>(m->base + rva);
        const size_t n = strnlen(p, m->imageSize - rva);
        if (n == m->imageSize - rva) return false;
        out->assign(p, n);
        return true;
    }

    bool Headers(uint32_t* pe, uint16_t* sectionCount, uint32_t* sectionTable, uint32_t* headerSize,
                 uint32_t* sectionAlignment) {
        // Offset 0x3C of the MZ header holds the file offset of the PE signature, so the file must
        // be at least 0x40 bytes long.
        if (file.size() < 0x40 || file[0] != 'M' || file[1] != 'Z') return Fail("not an MZ file");
        *pe = U32(&file[0x3C]);
        // The 24 bytes checked cover the 4-byte signature and the 20-byte COFF header that is read
        // next.
        if (!Within(*pe, 24, file.size()) || memcmp(&file[*pe], "PE\0\0", 4) != 0)
            return Fail("no PE signature");
        const uint8_t* coff = &file[*pe + 4];
        if (U16(coff) != kMachineI386) return Fail(Fmt("machine 0x%04X is not i386", U16(coff)));
        fileCharacteristics = U16(coff + 18);
        if (!(fileCharacteristics & kFileDll)) return Fail("the file is not a DLL");
        *sectionCount = U16(coff + 2);
        const uint16_t optSize = U16(coff + 16);
        const uint32_t opt = *pe + 24;
        // 96 bytes reach up to the directory count at offset 92. The directory entries are checked
        // against optSize just below.
        if (optSize < 96 || !Within(opt, optSize, file.size()))
            return Fail("optional header cut short");
        const uint8_t* o = &file[opt];
        if (U16(o) != kMagicPe32)
            return Fail(Fmt("optional header magic 0x%04X is not PE32", U16(o)));
        m->entryRva = U32(o + 16);
        m->preferredBase = U32(o + 28);
        *sectionAlignment = U32(o + 32);
        m->imageSize = U32(o + 56);
        *headerSize = U32(o + 60);
        const uint32_t dirCount = U32(o + 92);
        // At most 16 entries fit dirRva and dirSize, and each takes 8 bytes after offset 96.
        if (dirCount > 16 || optSize < 96 + 8 * dirCount) return Fail("bad data directory count");
        for (uint32_t d = 0; d < dirCount; d++) {
            dirRva[d] = U32(o + 96 + 8 * d);
            dirSize[d] = U32(o + 100 + 8 * d);
        }
        const long page = sysconf(_SC_PAGESIZE);
        // Sections are protected page by page with mprotect, so the alignment must be a whole
        // number of pages.
        if (*sectionAlignment < static_cast<uint32_t>(page) || *sectionAlignment % page != 0)
            return Fail(Fmt("section alignment 0x%X is below the page size", *sectionAlignment));
        if (m->preferredBase % 0x10000 != 0) return Fail("preferred base not 64 KiB aligned");
        if (m->imageSize == 0 || m->imageSize % *sectionAlignment != 0)
            return Fail("image size is not a multiple of the section alignment");
        if (*headerSize > m->imageSize || *headerSize > file.size())
            return Fail("headers too large");
        if (dirSize[DIR_TLS] != 0)
            return Fail("the DLL has TLS, which this loader does not set up");
        if (dirSize[DIR_DELAY_IMPORT] != 0) return Fail("the DLL has delay-load imports");
        if (dirSize[DIR_CLR] != 0) return Fail("the DLL is a managed module");
        *sectionTable = opt + optSize;
        // The table has to lie inside the headers. Since headerSize is no larger than the file,
        // Sections can then read the 40-byte entries without checking them again.
        if (!Within(*sectionTable, 40ull * *sectionCount, *headerSize))
            return Fail("section table outside the headers");
        return true;
    }

    bool Map(Placement placement) {
        // Without MAP_FIXED the address is only a hint. If the kernel puts the mapping elsewhere,
        // that counts as a failure rather than a silent move.
        void* want = placement == PE_AT_PREFERRED_BASE
                         ? reinterpret_cast<void*>(static_cast<uintptr_t>(m->preferredBase))
                         : nullptr;
        void* p =
            mmap(want, m->imageSize, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        if (p == MAP_FAILED) return Fail("mmap failed");
        if (placement == PE_AT_PREFERRED_BASE && p != want) {
            munmap(p, m->imageSize);
            return Fail(Fmt("the preferred base 0x%08X is taken", m->preferredBase));
        }
        // Asking for a moved image forces relocation, so the relocation code is exercised even
        // when the preferred base happens to be free.
        if (placement == PE_AWAY_FROM_PREFERRED_BASE &&
            reinterpret_cast<uintptr_t>(p) == m->preferredBase) {
            /* Keep that mapping while taking another, so the second lands elsewhere. */
            void* q = mmap(nullptr, m->imageSize, PROT_READ | PROT_WRITE,
                           MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
            munmap(p, m->imageSize);
            if (q == MAP_FAILED) return Fail("mmap failed");
            p = q;
        }
        m->base = static_cast<uint8_t*>(p);
        return true;
    }

    bool Sections(uint16_t count, uint32_t table, uint32_t headerSize, uint32_t alignment) {
        // Headers copied here are made read-only later by Protect.
        memcpy(m->base, file.data(), headerSize);
        // Sections must be laid out back to back, each starting at the previous end rounded up to
        // the alignment. For example, headerSize 0x400 with alignment 0x1000 gives 0x1000. A
        // section there with virtualSize 0x1234 sets next to 0x3000.
        uint32_t next = (headerSize + alignment - 1) / alignment * alignment;
        for (uint16_t i = 0; i < count; i++) {
            const uint8_t* h = &file[table + 40u * i];
            Section s;
            s.name.assign(reinterpret_cast<const char*>(h),
                          strnlen(reinterpret_cast<const char*>(h), 8));
            s.virtualSize = U32(h + 8);
            s.rva = U32(h + 12);
            const uint32_t rawSize = U32(h + 16), rawOffset = U32(h + 20);
            s.characteristics = U32(h + 36);
            // A virtual size of zero means the raw size gives the span.
            const uint32_t span = s.virtualSize != 0 ? s.virtualSize : rawSize;
            if (s.rva != next)
                return Fail(Fmt("section %s does not follow its predecessor", s.name.c_str()));
            if (!Within(s.rva, span, m->imageSize))
                return Fail(Fmt("section %s lies outside the image", s.name.c_str()));
            next = (s.rva + span + alignment - 1) / alignment * alignment;
            if (!(s.characteristics & kScnUninitialized) && rawSize != 0) {
                if (!Within(rawOffset, rawSize, file.size()))
                    return Fail(Fmt("section %s's data lies outside the file", s.name.c_str()));
                // Only as many raw bytes as the span holds are copied. The rest of the section
                // stays zero from the anonymous mapping.
                memcpy(m->base + s.rva, &file[rawOffset], rawSize < span ? rawSize : span);
            }
            if (s.virtualSize == 0) s.virtualSize = span;
            m->sections.push_back(s);
        }
        // Layout must end exactly at imageSize, so no part of the image is left outside some
        // section's protection.
        if (next != m->imageSize) return Fail("the sections do not fill the image");
        return true;
    }

    bool Relocate() {
        // Arithmetic is modulo 2^32. With base 0x20000000 and preferred base 0x10000000 the delta
        // is 0x10000000, so a word holding 0x10001234 becomes 0x20001234.
        const uint32_t delta =
            static_cast<uint32_t>(reinterpret_cast<uintptr_t>(m->base)) - m->preferredBase;
        const uint32_t rva = dirRva[DIR_BASERELOC], size = dirSize[DIR_BASERELOC];
        // Relocations run even when delta is zero. The words stay unchanged, but their RVAs are
        // still recorded in m->relocations.
        if (delta != 0 && (fileCharacteristics & kFileRelocsStripped))
            return Fail("the DLL's relocations are stripped: it cannot move");
        /* No table and not stripped: nothing in the image needs fixing up. */
        if (size == 0) return true;
        if (!Within(rva, size, m->imageSize)) return Fail("relocation table outside the image");
        // A block is an 8-byte header (page RVA, block size) followed by 2-byte entries. Each
        // entry has a 4-bit type in its top bits and a 12-bit offset within the page.
        for (uint32_t at = 0; at < size;) {
            if (size - at < 8) return Fail("relocation block cut short");
            const uint32_t page = U32(m->base + rva + at), blockSize = U32(m->base + rva + at + 4);
            if (blockSize < 8 || blockSize % 2 != 0 || blockSize > size - at)
                return Fail(Fmt("relocation block at 0x%X has size %u", rva + at, blockSize));
            for (uint32_t e = 8; e < blockSize; e += 2) {
                const uint16_t entry = U16(m->base + rva + at + e);
                const unsigned type = entry >> 12;
                const uint32_t target = page + (entry & 0xFFF);
                if (type == 0) continue; /* padding */
                // Type 3 is the only kind handled: a full 32-bit word that gets the delta added.
                if (type != 3) return Fail(Fmt("relocation type %u at 0x%X", type, target));
                if (!Within(target, 4, m->imageSize))
                    return Fail(Fmt("relocation at 0x%X outside the image", target));
                uint8_t* p = m->base + target;
                const uint32_t v = U32(p) + delta;
                for (int k = 0; k < 4; k++) p[k] = static_cast<uint8_t>(v >> (8 * k));
                m->relocations.push_back(target);
            }
            at += blockSize;
        }
        return true;
    }

    bool BindImports(const std::vector<Import>& table) {
        const uint32_t rva = dirRva[DIR_IMPORT], size = dirSize[DIR_IMPORT];
        if (size == 0) return true;
        if (!Within(rva, size, m->imageSize)) return Fail("import table outside the image");
        // Each import descriptor is 20 bytes long, and the list ends at one whose lookup, name and
        // address-table fields are all zero.
        for (uint32_t d = rva;; d += 20) {
            if (!Within(d, 20, m->imageSize)) return Fail("import descriptors run off the image");
            const uint8_t* desc = m->base + d;
            const uint32_t lookup = U32(desc), nameRva = U32(desc + 12), iat = U32(desc + 16);
            if (lookup == 0 && nameRva == 0 && iat == 0) break;
            std::string dll;
            if (!NameAt(nameRva, &dll)) return Fail("import DLL name outside the image");
            /* The lookup table names the functions; the address table is filled. */
            const uint32_t names = lookup != 0 ? lookup : iat;
            for (uint32_t k = 0;; k++) {
                // 4ull keeps the offset from wrapping before Within checks it.
                if (!Within(names + 4ull * k, 4, m->imageSize) ||
                    !Within(iat + 4ull * k, 4, m->imageSize))
                    return Fail(Fmt("import table of %s runs off the image", dll.c_str()));
                const uint32_t entry = U32(m->base + names + 4 * k);
                if (entry == 0) break;
                // A set top bit marks an import by ordinal, which is refused.
                if (entry & 0x80000000u)
                    return Fail(Fmt("import %s!#%u by ordinal", dll.c_str(), entry & 0xFFFF));
                std::string fn;
                // A by-name entry points to a 2-byte hint, and the name follows it.
                if (!NameAt(entry + 2, &fn)) return Fail("import name outside the image");
                const Import* found = nullptr;
                for (const Import& i : table)
                    if (strcasecmp(i.dll, dll.c_str()) == 0 && fn == i.name) found = &i;
                if (found == nullptr)
                    return Fail(Fmt("import %s!%s has no stand-in", dll.c_str(), fn.c_str()));
                const uint32_t address =
                    static_cast<uint32_t>(reinterpret_cast<uintptr_t>(found->address));
                // The address table is written while the image is still writable. Protect runs
                // after this step.
                memcpy(m->base + iat + 4 * k, &address, 4);
                m->imports.push_back(dll + "!" + fn);
            }
        }
        return true;
    }

    bool Exports() {
        const uint32_t rva = dirRva[DIR_EXPORT], size = dirSize[DIR_EXPORT];
        if (size == 0) return true;
        // The fixed part of the export directory is 40 bytes, and the whole directory must lie
        // inside the image.
        if (!Within(rva, 40, m->imageSize) || !Within(rva, size, m->imageSize))
            return Fail("export directory outside the image");
        const uint8_t* e = m->base + rva;
        m->ordinalBase = U32(e + 16);
        const uint32_t functionCount = U32(e + 20), nameCount = U32(e + 24);
        const uint32_t functions = U32(e + 28), names = U32(e + 32), ordinals = U32(e + 36);
        if (!Within(functions, 4ull * functionCount, m->imageSize) ||
            !Within(names, 4ull * nameCount, m->imageSize) ||
            !Within(ordinals, 2ull * nameCount, m->imageSize))
            return Fail("export tables outside the image");
        for (uint32_t k = 0; k < functionCount; k++) {
            const uint32_t f = U32(m->base + functions + 4 * k);
            // An address inside the export directory itself marks a forwarder string rather than
            // code.
            if (f >= rva && f < rva + size) return Fail("forwarded export");
            if (f >= m->imageSize) return Fail("export address outside the image");
            m->functionRvas.push_back(f);
        }
        for (uint32_t k = 0; k < nameCount; k++) {
            std::string name;
            if (!NameAt(U32(m->base + names + 4 * k), &name))
                return Fail("export name outside the image");
            const uint16_t index = U16(m->base + ordinals + 2 * k);
            if (index >= functionCount) return Fail(Fmt("export %s has no address", name.c_str()));
            // Names must be strictly ascending, which also rejects duplicates. ExportByName's
            // binary search depends on this order.
            if (!m->exportNames.empty() && !(m->exportNames.back() < name))
                return Fail(Fmt("export names not sorted: %s before %s",
                                m->exportNames.back().c_str(), name.c_str()));
            m->exportNames.push_back(name);
            m->nameOrdinals.push_back(index);
        }
        return true;
    }

    bool Protect() {
        // Headers span from the base up to the first section; with no sections they span the whole
        // image.
        if (mprotect(m->base, m->sections.empty() ? m->imageSize : m->sections[0].rva, PROT_READ) !=
            0)
            return Fail("mprotect failed");
        const uint32_t page = static_cast<uint32_t>(sysconf(_SC_PAGESIZE));
        for (size_t i = 0; i < m->sections.size(); i++) {
            const Section& s = m->sections[i];
            // Each section is protected up to where the next one starts, so the rounding gap after
            // it gets the same protection.
            const uint32_t end = i + 1 < m->sections.size() ? m->sections[i + 1].rva : m->imageSize;
            // A section whose flags ask for none of read, write or execute becomes inaccessible.
            int prot = PROT_NONE;
            if (s.characteristics & kScnRead) prot |= PROT_READ;
            if (s.characteristics & kScnWrite) prot |= PROT_WRITE;
            if (s.characteristics & kScnExecute) prot |= PROT_EXEC;
            if (s.rva % page != 0 || mprotect(m->base + s.rva, end - s.rva, prot) != 0)
                return Fail(Fmt("mprotect of section %s failed", s.name.c_str()));
        }
        return true;
    }
};

} // namespace

bool ReadFile(const std::string& path, std::vector<uint8_t>* bytes) {
    FILE* f = fopen(path.c_str(), "rb");
    if (f == nullptr) return false;
    // bytes is cleared only after the file opens, so a missing file leaves it untouched.
    bytes->clear();
    uint8_t chunk[65536];
    size_t n;
    while ((n = fread(chunk, 1, sizeof chunk, f)) > 0)
        bytes->insert(bytes->end(), chunk, chunk + n);
    // End of file and a read error both stop the loop; ferror tells them apart.
    const bool ok = !ferror(f);
    fclose(f);
    return ok;
}

bool Load(const std::string& path, Placement placement, const std::vector<Import>& imports,
          Module* module, std::string* error) {
    *module = Module();
    std::vector<uint8_t> file;
    if (!ReadFile(path, &file)) {
        *error = path + ": cannot be read";
        return false;
    }
    // Headers must run before Map, because it sets imageSize and preferredBase. Relocate reads its
    // table from the mapped image, so it must follow Sections.
    Loader l{file, module, error};
    uint32_t pe = 0, table = 0, headerSize = 0, alignment = 0;
    uint16_t count = 0;
    if (!l.Headers(&pe, &count, &table, &headerSize, &alignment) || !l.Map(placement)) {
        *module = Module();
        return false;
    }
    if (!l.Sections(count, table, headerSize, alignment) || !l.Relocate() ||
        !l.BindImports(imports) || !l.Exports() || !l.Protect()) {
        munmap(module->base, module->imageSize);
        *module = Module();
        return false;
    }
    if (module->entryRva != 0) {
        const Section* s = SectionAt(*module, module->entryRva);
        std::string why;
        if (s == nullptr || !(s->characteristics & kScnExecute)) {
            why = "the entry point lies in no executable section";
        } else {
            // The arguments follow DllMain's order: the module handle (its base), the reason code,
            // and a reserved zero.
            const uint32_t args[3] = {
                static_cast<uint32_t>(reinterpret_cast<uintptr_t>(module->base)), kDllProcessAttach,
                0};
            // A fault reported by the thunk, or a zero return (FALSE), undoes the whole load.
            const CallResult r = CallStdcall(module->base + module->entryRva, args, 3);
            if (!r.fault.empty())
                why = "entry point: " + r.fault;
            else if (r.eax == 0)
                why = "the entry point returned FALSE for DLL_PROCESS_ATTACH";
        }
        if (!why.empty()) {
            munmap(module->base, module->imageSize);
            *module = Module();
            *error = why;
            return false;
        }
    }
    return true;
}

void Unload(Module* module) {
    // Does nothing for a Module that was never loaded, or that was already reset by a failed Load
    // or an earlier Unload.
    if (module->base == nullptr) return;
    if (module->entryRva != 0) {
        const uint32_t args[3] = {static_cast<uint32_t>(reinterpret_cast<uintptr_t>(module->base)),
                                  kDllProcessDetach, 0};
        // Whatever the entry point returns on detach is ignored; the image is unmapped regardless.
        CallStdcall(module->base + module->entryRva, args, 3);
    }
    munmap(module->base, module->imageSize);
    *module = Module();
}

void* ExportByName(const Module& module, const char* name) {
    /* A binary search over the sorted names, as the Windows loader does. */
    size_t lo = 0, hi = module.exportNames.size();
    while (lo < hi) {
        const size_t mid = lo + (hi - lo) / 2;
        // strcmp compares bytes as unsigned char. This matches the std::string order that Exports
        // checked, so the search stays consistent.
        const int c = strcmp(module.exportNames[mid].c_str(), name);
        // nameOrdinals maps a name to its index in functionRvas; Exports already checked that
        // index against the function count.
        if (c == 0) return module.base + module.functionRvas[module.nameOrdinals[mid]];
        if (c < 0)
            lo = mid + 1;
        else
            hi = mid;
    }
    return nullptr;
}

void* ExportByOrdinal(const Module& module, uint32_t ordinal) {
    // For example, with ordinalBase 1, ordinal 3 selects index 2, and ordinal 0 is below the base
    // and gives NULL.
    if (ordinal < module.ordinalBase || ordinal - module.ordinalBase >= module.functionRvas.size())
        return nullptr;
    const uint32_t rva = module.functionRvas[ordinal - module.ordinalBase];
    // An RVA of zero marks an unused slot in the function table.
    return rva == 0 ? nullptr : module.base + rva;
}

const Section* SectionAt(const Module& module, uint32_t rva) {
    for (const Section& s : module.sections)
        if (rva >= s.rva && rva - s.rva < s.virtualSize) return &s;
    return nullptr;
}

} // namespace pe
