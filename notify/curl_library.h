#pragma once

#include <QString>

#include <curl/curl.h>

// libcurl, loaded the first time a mail is sent rather than linked: a command-line run or a
// window that never mails does not map libcurl and the TLS, LDAP, SSH and Kerberos libraries it
// pulls in. Only the functions the mail sender calls are looked up.
struct CurlFunctions
{
    CURLcode (*globalInit)(long flags);
    CURL *(*easyInit)();
    CURLcode (*easySetopt)(CURL *easy, CURLoption option, ...);
    void (*easyCleanup)(CURL *easy);
    const char *(*easyStrerror)(CURLcode code);
    CURLM *(*multiInit)();
    CURLMcode (*multiAddHandle)(CURLM *multi, CURL *easy);
    CURLMcode (*multiRemoveHandle)(CURLM *multi, CURL *easy);
    CURLMcode (*multiPerform)(CURLM *multi, int *running);
    CURLMcode (*multiPoll)(CURLM *multi, curl_waitfd extra[], unsigned count, int timeoutMs, int *ready);
    CURLMcode (*multiWakeup)(CURLM *multi);
    CURLMsg *(*multiInfoRead)(CURLM *multi, int *left);
    CURLMcode (*multiCleanup)(CURLM *multi);
    curl_slist *(*slistAppend)(curl_slist *list, const char *text);
    void (*slistFreeAll)(curl_slist *list);
};

// The name the system's libcurl is loaded by.
inline constexpr const char *CurlLibraryName = "libcurl.so.4";

// Loads the library `fileName` (a name the dynamic loader looks up, or a path) and looks up every
// function of CurlFunctions in it. Returns false, with the reason in plain words in *why, when
// the library cannot be loaded or lacks a function. The library stays loaded.
bool LoadCurlLibrary(const char *fileName, CurlFunctions *functions, QString *why);

// libcurl of the system (CurlLibraryName), loaded and initialised once per process, whichever
// thread asks first. nullptr when it cannot be loaded; *why then says why (each time asked).
const CurlFunctions *Curl(QString *why);
