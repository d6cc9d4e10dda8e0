/** \file
 * The library's version as macros, for C and C++; zgif_version() (zandrel/zgif.h) answers the
 * version of the library a program actually runs with. */
#ifndef ZANDREL_VERSION_H
#define ZANDREL_VERSION_H

#define ZANDREL_VERSION_MAJOR 2
#define ZANDREL_VERSION_MINOR 3
#define ZANDREL_VERSION_STRING "2.3"
/** MAJOR * 10000 + MINOR * 100, for comparisons: \#if ZANDREL_VERSION >= 20300 */
#define ZANDREL_VERSION (ZANDREL_VERSION_MAJOR * 10000 + ZANDREL_VERSION_MINOR * 100)

#endif
