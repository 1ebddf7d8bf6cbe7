/*
** content.h - the database image compiled into the library.
*/
#ifndef ZELDB_CONTENT_CONTENT_H
#define ZELDB_CONTENT_CONTENT_H

#include "engine/image.h"

namespace zel {

/* The shipped image: constant tables, shared by every call of every thread. */
extern const DataBaseImage kShippedImage;

} // namespace zel

#endif /* ZELDB_CONTENT_CONTENT_H */
