/*
** pe_image.h - a test-only loader for one kind of module: a 32-bit x86
** Windows DLL (PE32) that has no TLS, no delay imports, no forwarded exports
** and no start-up code, mapped into a 32-bit Linux test process.
**
** It does the Windows loader's work for such a DLL and refuses anything
** else with a message:
**   - every section is mapped at its RVA with the protection its header
**     asks for (execute, read, write); the headers are read-only;
**   - the base relocations are applied: the module lies away from its
**     preferred base unless PE_AT_PREFERRED_BASE is asked for;
**   - every import is bound by name to the caller's table; an import that
**     the table does not hold, or one by ordinal, fails the load;
**   - the export name table must be sorted, as the Windows loader's binary
**     search needs; exports are found by name and by ordinal;
**   - the entry point is called with DLL_PROCESS_ATTACH through the stdcall
**     thunk, and a convention fault or FALSE fails the load.
** A loaded module stays mapped until PeUnload, which calls the entry point
** with DLL_PROCESS_DETACH first.
*/
#ifndef ZELDB_TESTS_PE_PE_IMAGE_H
#define ZELDB_TESTS_PE_PE_IMAGE_H

#include <stddef.h>
#include <stdint.h>

#include <string>
#include <vector>

namespace pe {

/* One function a DLL may import: the DLL's name (compared without regard to
** case, as Windows does) and the function's name. */
struct Import {
    const char* dll;
    const char* name;
    void* address;
};

enum Placement { PE_AWAY_FROM_PREFERRED_BASE, PE_AT_PREFERRED_BASE };

struct Section {
    std::string name;
    uint32_t rva = 0;
    uint32_t virtualSize = 0;
    uint32_t characteristics = 0;
};

struct Module {
    uint8_t* base = nullptr; /* where the image lies */
    uint32_t imageSize = 0;
    uint32_t preferredBase = 0;
    uint32_t entryRva = 0;
    std::vector<Section> sections;
    std::vector<uint32_t> relocations; /* RVAs of the 32-bit words fixed up */
    std::vector<std::string> imports;  /* "DLL!name", in table order */
    /* the export directory */
    uint32_t ordinalBase = 0;
    std::vector<uint32_t> functionRvas;   /* by ordinal - ordinalBase */
    std::vector<std::string> exportNames; /* sorted */
    std::vector<uint16_t> nameOrdinals;   /* index into functionRvas, per name */
};

/* Maps the DLL at path, or says why not in *error (and leaves nothing mapped). */
bool Load(const std::string& path, Placement placement, const std::vector<Import>& imports,
          Module* module, std::string* error);

/* Calls the entry point with DLL_PROCESS_DETACH and unmaps the image. */
void Unload(Module* module);

/* The address of an export, or NULL. */
void* ExportByName(const Module& module, const char* name);
void* ExportByOrdinal(const Module& module, uint32_t ordinal);

/* The section that holds rva, or NULL. */
const Section* SectionAt(const Module& module, uint32_t rva);

/* The whole file, for tests that compare the mapped image with it. */
bool ReadFile(const std::string& path, std::vector<uint8_t>* bytes);

} // namespace pe

#endif
