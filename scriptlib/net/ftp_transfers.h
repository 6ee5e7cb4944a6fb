// FTP transfers of scripts: a download, an upload or a file-date query runs on a
// worker thread of its own, one at a time, and the script polls its size,
// progress, time stamp and status. The start functions run on the GUI thread;
// the worker is the only writer of the state after the start, and every shared
// value is a single atomic word. A password is only ever sent over TLS; the
// optional log "ftp_log.txt" never shows it. Nothing is printed from the worker
// thread and nothing throws.
#pragma once

namespace scriptlib {

// Starts downloading url into the local file path; returns 1 when started, 0
// when refused (a transfer runs, the url is not "ftp://" or "ftps://", no
// handle, the log can't be opened). When the url's last path segment holds no
// '.', the local file's name is appended to it. The data is written to a
// temporary file beside the local file as it arrives and renamed over the
// local file when the download ends; a stopped download puts in place what
// arrived, a failed one leaves the local file as it was.
int ftp_download(const char* url, const char* path, const char* user, const char* password);

// Starts uploading the local file path to url (named as for the download);
// 1 started, 0 refused (also when the local file can't be opened).
int ftp_upload(const char* url, const char* path, const char* user, const char* password);

// Starts asking for the time stamp of the remote file url; 1 started, 0 refused.
int ftp_getdate(const char* url, const char* user, const char* password);

// Asks the running download or upload to stop; it then ends with status 1.
void ftp_stop();

int ftp_size();       // bytes of the file (0 while unknown)
int ftp_sent();       // bytes transferred so far
int ftp_timestamp();  // file time, Unix seconds (0 while unknown)
// 0 running, 1 done, -1 failed.
int ftp_status();

// Switches the log "ftp_log.txt" (libcurl's protocol trace) for the following
// transfers: 1 for on 0 (off) or 1 (on); 0 for any other value.
int ftp_log(int on);

// Always 0.
int ytest();

// True while a transfer's worker thread runs.
bool ftpBusy();

}  // namespace scriptlib
