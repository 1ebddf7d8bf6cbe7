/*
** dll_binding.h - included ahead of every source of the program that runs
** the shipped-content, Drv and entry tests against zeldb.dll: the public
** header's seven functions get other names here, which dll_binding.cpp
** defines as calls into the loaded DLL.  The tests' own sources are
** unchanged.
*/
#ifndef ZELDB_TESTS_PE_DLL_BINDING_H
#define ZELDB_TESTS_PE_DLL_BINDING_H

#define ZEL_AccessRootDataBase ZelDll_AccessRootDataBase
#define ZEL_AccessDrvDataBase ZelDll_AccessDrvDataBase
#define ZEL_AccessLMDataBase ZelDll_AccessLMDataBase
#define ZEL_AccessMntDataBase ZelDll_AccessMntDataBase
#define ZEL_AccessPADataBase ZelDll_AccessPADataBase
#define ZEL_AccessSMDataBase ZelDll_AccessSMDataBase
#define DllInitialize ZelDll_Initialize

#endif
