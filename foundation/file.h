// Files through the C library's buffered streams, handed out as generational handles, plus whole-file
// helpers, the 32-bit length-prefixed string form and directory services.
//
// Every File operation holds the open-file mutex for its stream call. A stale or invalid File is no error:
// each operation gives its neutral value and logs nothing.
#pragma once

#include <cstddef>
#include <cstdio>
#include <cstdint>
#include <string>
#include <vector>

#include "foundation/data.h"
#include "foundation/gen_ref.h"
#include "foundation/io.h"

namespace qv {

struct File {
	gen_ref ref; // invalid (all bits set) by default and after every failed open
	friend bool operator==(File a, File b) { return a.ref == b.ref; }
};

// A File as the first word of a Handle, for the file tables.
struct FileHandle : Handle {
	explicit FileHandle(File file) { value = file.ref.value(); }
};

// silent exists for the provider signature: no file function logs.
File Open(const char *path, bool silent = false);     // "rb"
File OpenText(const char *path, bool silent = false); // "r"
File OpenWrite(const char *path);                     // "wb"
File OpenWriteText(const char *path);                 // "w"
File OpenAppendText(const char *path);                // "a"
// template ends with "XXXXXX"; creates a new file only this user may read, under a random name.
File OpenTemp(const char *template_path);
// The C library stream of a regular file opened for reading, or null (errno set): folders, pipes and devices
// are refused without waiting on them. The open forms for reading go through it.
FILE *OpenRegularFile(const char *path, const char *mode);

bool IsValid(File file);
bool Close(File file);
// Closes a File written to; true only when it was open and its last writes reached the file (a full disk often
// shows only here, when the stream flushes).
bool CloseWritten(File file);
bool IsEOF(File file); // true for an invalid File
size_t GetSize(File file);
size_t Read(File file, void *data, size_t size);
size_t Write(File file, const void *data, size_t size);
bool Seek(File file, ptrdiff_t offset, SeekMode mode); // any mode other than start or current means the end
size_t Tell(File file);
void Rewind(File file);

// The 32-bit string form: the length governs, so NUL bytes survive.
std::string ReadString(File file);
bool WriteString(File file, const std::string &value);
bool WriteStringAsText(File file, const std::string &value);

// is_valid only tests that the handle is not all ones.
extern const Reader g_file_reader;
extern const Writer g_file_writer;
extern const ReadProvider g_file_read_provider;
extern const WriteProvider g_file_write_provider;

bool FileToData(const char *path, Data &data, bool silent = false); // replaces the content from position 0
bool LoadDataFromFile(const char *path, Data &data);                // appends at the cursor
bool SaveDataToFile(const char *path, const Data &data);            // bytes [0, size)
std::string FileToString(const char *path, bool silent = false);
bool StringToFile(const char *path, const char *text); // a null or empty text gives true
bool CopyFile(const char *src, const char *dst);       // true only when every byte arrived; never onto itself

struct FileInfo {
	bool is_file;
	uint64_t size;
	int64_t change_time; // seconds since the epoch
	int64_t modify_time;
};

bool Exists(const char *path);
bool IsFile(const char *path);
bool IsDir(const char *path);
bool IsDirectory(const char *path);
bool Unlink(const char *path);
FileInfo GetFileInfo(const char *path); // all zero when the path cannot be stat'ed

enum DirEntryType : int { DE_File = 1, DE_Dir = 2, DE_Link = 4, DE_All = 0xFFFF };

struct DirEntry {
	int type; // one DirEntryType flag
	std::string name;
	uint64_t reserved_0 = 0, reserved_1 = 0; // left 0 by every listing
};

// Entries in system order, without "." and ".."; devices, pipes and sockets never appear.
std::vector<DirEntry> ListDir(const char *path, int type_mask);
// Descends into every subdirectory whatever the mask, never through links; names are "sub/name".
std::vector<DirEntry> ListDirRecursive(const char *path, int type_mask);
size_t GetDirSize(const char *path);

// verbose only adds warnings to RmDir and RmTree.
bool MkDir(const char *path, int permissions, bool verbose = false);
bool MkTree(const char *path, int permissions, bool verbose = false);
bool RmDir(const char *path, bool verbose = false);  // an empty directory, or a file
bool RmTree(const char *path, bool verbose = false); // never follows a link; a link itself is removed
bool CopyDir(const char *src, const char *dst);      // the files of one level
bool CopyDirRecursive(const char *src, const char *dst);

} // namespace qv
