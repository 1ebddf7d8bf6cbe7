/*
** query.h - the exported entry points.
**
** Each entry point tests the key's low 16 bits against its family's range
** before it reads anything, works on a private copy of the caller's record,
** opens a printer named by the caller (and closes it before returning), and
** returns the inner result unchanged.  AccessDataBase runs that sequence on
** any image, so that tests can drive it on fixture images.
*/
#ifndef ZELDB_API_QUERY_H
#define ZELDB_API_QUERY_H

#include <stdint.h>

#include "engine/image.h"

namespace zel {

enum Family : uint32_t { FAMILY_ROOT, FAMILY_DRV, FAMILY_LM, FAMILY_MNT, FAMILY_PA, FAMILY_SM };

struct FamilyRange {
    uint16_t first;
    uint16_t last;
};

/* Keys accepted by each family, both bounds included.  Defined here, so
** that the description tools read the same ranges without the library. */
inline constexpr FamilyRange kFamilyRanges[6] = {
    {0x0001, 0x0FFF}, /* Root */
    {0x1001, 0x1FFF}, /* Drv  */
    {0x2001, 0x2FFF}, /* LM   */
    {0x3001, 0x3FFF}, /* Mnt  */
    {0x4001, 0x4FFF}, /* PA   */
    {0x6001, 0x6FFF}, /* SM   */
};

int32_t AccessDataBase(const DataBaseImage* img, Family family, DWORD dwKey,
                       const DataBaseQuery* pQuery, DWORD cbBuf, void* pBuf, DWORD* pcbNeeded);

} // namespace zel

#endif /* ZELDB_API_QUERY_H */
