// libcurl, loaded by the first transfer instead of at the program's start: a
// run that makes no transfer (nearly every Test, every core process of a
// training) starts without it and the libraries behind it (TLS, Kerberos,
// LDAP, compression), whose loading and start-up code are a quarter of a
// hidden start where i386 code is emulated. The functions are libcurl's own,
// called through pointers; they may be called only after load() returned true.
#pragma once
#include <curl/curl.h>

namespace scriptlib::curl {

// Loads libcurl and runs its global initialisation, once for the process
// (thread-safe); false when either failed (a library that can't be loaded is
// reported once in the message window and the log).
bool load();

extern CURL* (*easy_init)();
extern void (*easy_cleanup)(CURL* handle);
extern void (*easy_reset)(CURL* handle);
extern CURLcode (*easy_setopt)(CURL* handle, CURLoption option, ...);
extern CURLcode (*easy_getinfo)(CURL* handle, CURLINFO info, ...);
extern CURLcode (*easy_perform)(CURL* handle);
extern curl_slist* (*slist_append)(curl_slist* list, const char* line);
extern void (*slist_free_all)(curl_slist* list);

}  // namespace scriptlib::curl
