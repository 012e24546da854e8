// Wine's windows.h, with what the C++ library's sources use of the newer Windows SDKs that Wine's
// headers lack; build-runtime.sh includes it first in each of those sources. The layouts are
// Windows' own: a file id is the volume's serial number then 16 bytes.
#pragma once

#include <locale.h>
#include <windows.h>

#ifndef SYMBOLIC_LINK_FLAG_ALLOW_UNPRIVILEGED_CREATE
#define SYMBOLIC_LINK_FLAG_ALLOW_UNPRIVILEGED_CREATE 0x2
#endif

#ifndef FILE_DISPOSITION_FLAG_DELETE
#define FILE_DISPOSITION_FLAG_DO_NOT_DELETE 0x00000000
#define FILE_DISPOSITION_FLAG_DELETE 0x00000001
#define FILE_DISPOSITION_FLAG_POSIX_SEMANTICS 0x00000002
#define FILE_DISPOSITION_FLAG_FORCE_IMAGE_SECTION_CHECK 0x00000004
#define FILE_DISPOSITION_FLAG_ON_CLOSE 0x00000008
#define FILE_DISPOSITION_FLAG_IGNORE_READONLY_ATTRIBUTE 0x00000010
#endif

typedef struct _FILE_DISPOSITION_INFO_EX {
    DWORD Flags;
} FILE_DISPOSITION_INFO_EX, *PFILE_DISPOSITION_INFO_EX;

typedef struct _FILE_ID_INFO {
    ULONGLONG VolumeSerialNumber;
    struct {
        BYTE Identifier[16];
    } FileId; // FILE_ID_128, which Wine declares only in winternl.h
} FILE_ID_INFO, *PFILE_ID_INFO;

static_assert(sizeof(FILE_ID_INFO) == 24, "Windows' FILE_ID_INFO is 24 bytes");

// Windows 11's; the library looks it up at run time and takes GetTempPathW where it is missing.
extern "C" DWORD WINAPI GetTempPath2W(DWORD length, LPWSTR buffer);
