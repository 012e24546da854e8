// Linkage of the host SDK library's operations as the plugin sees them.
#pragma once

#if defined(_WIN32)
#if defined(HOST_SDK_BUILDING)
#define HOST_SDK_API __declspec(dllexport)
#else
#define HOST_SDK_API __declspec(dllimport)
#endif
#else
#define HOST_SDK_API __attribute__((visibility("default")))
#endif
