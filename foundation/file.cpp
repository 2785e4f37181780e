#include "foundation/file.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <mutex>

#include "foundation/format.h"
#include "foundation/log.h"
#include "foundation/math/random.h"
#include "foundation/path.h"
#include "foundation/string.h"
#include "foundation/vector_list.h"

namespace qv {

namespace {

struct OpenFiles {
	std::mutex mutex; // files_mutex: guards the list and every stream call made through a File
	generational_vector_list<FILE *> list;
};

// Never destroyed: Files may still be used while other static objects go away at exit.
OpenFiles &files() {
	static OpenFiles *open_files = new OpenFiles;
	return *open_files;
}

File register_stream(FILE *stream) {
	if (!stream)
		return File{};
	std::lock_guard<std::mutex> lock(files().mutex);
	return File{files().list.add_ref(stream)};
}

File open_with_mode(const char *path, const char *mode) { return path ? register_stream(fopen(path, mode)) : File{}; }
File open_for_reading(const char *path, const char *mode) { return register_stream(OpenRegularFile(path, mode)); }

// Runs fn on the File's stream under the mutex, or gives fallback for a stale or invalid File.
template <typename R, typename Fn> R with_stream(File file, R fallback, Fn fn) {
	std::lock_guard<std::mutex> lock(files().mutex);
	FILE **stream = files().list.get(file.ref);
	return stream ? fn(*stream) : fallback;
}

// False for a stale or invalid File; flushed tells whether fclose wrote everything out.
bool close_stream(File file, bool &flushed) {
	std::lock_guard<std::mutex> lock(files().mutex);
	FILE **stream = files().list.get(file.ref);
	if (!stream)
		return false;
	flushed = fclose(*stream) == 0;
	files().list.remove_ref(file.ref);
	return true;
}

int origin_of(SeekMode mode) { return mode == SM_Start ? SEEK_SET : mode == SM_Current ? SEEK_CUR : SEEK_END; }

size_t stream_size(FILE *stream) {
	const long saved = ftell(stream);
	if (saved < 0 || fseek(stream, 0, SEEK_END) != 0)
		return 0;
	const long end = ftell(stream);
	fseek(stream, saved, SEEK_SET);
	return end < 0 ? 0 : size_t(end);
}

File file_of(Handle h) { return File{gen_ref::from_value(h.value)}; }

// The entry's type without following links; 0 for kinds that are never listed.
int entry_type(const std::string &dir, const dirent *entry) {
	unsigned char type = entry->d_type;
	if (type == DT_UNKNOWN) {
		struct stat st;
		if (lstat(PathJoin(dir, entry->d_name).c_str(), &st) != 0)
			return 0;
		type = S_ISDIR(st.st_mode) ? DT_DIR : S_ISREG(st.st_mode) ? DT_REG : S_ISLNK(st.st_mode) ? DT_LNK : DT_UNKNOWN;
	}
	return type == DT_DIR ? DE_Dir : type == DT_REG ? DE_File : type == DT_LNK ? DE_Link : 0;
}

bool is_dot_entry(const char *name) { return !strcmp(name, ".") || !strcmp(name, ".."); }

// Every listed entry of a directory, whatever its type.
std::vector<DirEntry> list_all(const char *path) {
	std::vector<DirEntry> entries;
	DIR *dir = path ? opendir(path) : nullptr;
	if (!dir)
		return entries;
	while (const dirent *entry = readdir(dir)) {
		if (is_dot_entry(entry->d_name))
			continue;
		if (const int type = entry_type(path, entry))
			entries.push_back(DirEntry{type, entry->d_name});
	}
	closedir(dir);
	return entries;
}

} // namespace

FILE *OpenRegularFile(const char *path, const char *mode) {
	if (!path)
		return nullptr;
	// Without O_NONBLOCK, opening a named pipe waits for a writer.
	const int fd = open(path, O_RDONLY | O_NONBLOCK);
	if (fd < 0)
		return nullptr;
	struct stat st {};
	if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
		const int error = S_ISDIR(st.st_mode) ? EISDIR : EINVAL;
		close(fd);
		errno = error;
		return nullptr;
	}
	fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK);
	FILE *stream = fdopen(fd, mode);
	if (!stream)
		close(fd);
	return stream;
}

File Open(const char *path, bool) { return open_for_reading(path, "rb"); }
File OpenText(const char *path, bool) { return open_for_reading(path, "r"); }
File OpenWrite(const char *path) { return open_with_mode(path, "wb"); }
File OpenWriteText(const char *path) { return open_with_mode(path, "w"); }
File OpenAppendText(const char *path) { return open_with_mode(path, "a"); }

File OpenTemp(const char *template_path) {
	static const char alphabet[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789-_";
	if (!template_path)
		return File{};
	std::string name = template_path;
	if (name.size() < 6 || !name.ends_with("XXXXXX"))
		return File{};
	for (uint32_t attempt = 0; attempt < 308915776u; ++attempt) {
		for (size_t i = name.size() - 6; i < name.size(); ++i)
			name[i] = alphabet[Rand(64)];
		if (Exists(name.c_str()))
			continue;
		// Exclusive and private, as a temporary file must be; only a name taken meanwhile is drawn again.
		const int fd = open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL, 0600);
		if (fd < 0) {
			if (errno == EEXIST)
				continue;
			return File{};
		}
		FILE *stream = fdopen(fd, "wb");
		if (!stream) {
			close(fd);
			unlink(name.c_str());
			return File{};
		}
		return register_stream(stream);
	}
	return File{};
}

bool IsValid(File file) {
	std::lock_guard<std::mutex> lock(files().mutex);
	return files().list.is_valid(file.ref);
}

bool Close(File file) {
	bool flushed;
	return close_stream(file, flushed);
}

bool CloseWritten(File file) {
	bool flushed = false;
	return close_stream(file, flushed) && flushed;
}

bool IsEOF(File file) {
	return with_stream(file, true, [](FILE *stream) { return feof(stream) != 0; });
}

size_t GetSize(File file) { return with_stream(file, size_t(0), stream_size); }

// No bytes move nothing: the C library's streams take no null buffer, not even for a size of 0 (an empty Data
// has none).
size_t Read(File file, void *data, size_t size) {
	if (size == 0)
		return 0;
	return with_stream(file, size_t(0), [&](FILE *stream) { return fread(data, 1, size, stream); });
}

size_t Write(File file, const void *data, size_t size) {
	if (size == 0)
		return 0;
	return with_stream(file, size_t(0), [&](FILE *stream) { return fwrite(data, 1, size, stream); });
}

bool Seek(File file, ptrdiff_t offset, SeekMode mode) {
	return with_stream(file, false, [&](FILE *stream) { return fseek(stream, long(offset), origin_of(mode)) == 0; });
}

size_t Tell(File file) {
	return with_stream(file, size_t(0), [](FILE *stream) {
		const long position = ftell(stream);
		return position < 0 ? size_t(0) : size_t(position);
	});
}

void Rewind(File file) {
	with_stream(file, 0, [](FILE *stream) {
		rewind(stream);
		return 0;
	});
}

std::string ReadString(File file) {
	uint32_t length = 0;
	if (Read(file, &length, 4) != 4)
		return {};
	// A damaged length never asks for more than the file still holds.
	const size_t position = Tell(file), size = GetSize(file);
	const size_t remaining = size > position ? size - position : 0;
	std::string value(std::min<size_t>(length, remaining), '\0');
	Read(file, value.data(), value.size());
	// Reading on for the rest of the length hits the end, as the whole read would have.
	char past_end;
	if (value.size() < length)
		Read(file, &past_end, 1);
	return value;
}

bool WriteString(File file, const std::string &value) {
	const uint32_t length = uint32_t(value.size());
	return Write(file, &length, 4) == 4 && Write(file, value.data(), length) == length;
}

bool WriteStringAsText(File file, const std::string &value) {
	return Write(file, value.data(), value.size()) == value.size();
}

static size_t file_reader_read(Handle h, void *data, size_t size) { return Read(file_of(h), data, size); }
static size_t file_reader_size(Handle h) { return GetSize(file_of(h)); }
static bool file_seek(Handle h, ptrdiff_t offset, SeekMode mode) { return Seek(file_of(h), offset, mode); }
static size_t file_tell(Handle h) { return Tell(file_of(h)); }
static bool file_is_valid(Handle h) { return h.value != ~uint64_t(0); }
static bool file_is_eof(Handle h) { return IsEOF(file_of(h)); }
static size_t file_writer_write(Handle h, const void *data, size_t size) { return Write(file_of(h), data, size); }
static Handle file_open_read(const char *path, bool silent) { return FileHandle(Open(path, silent)); }
static Handle file_open_write(const char *path) { return FileHandle(OpenWrite(path)); }
static void file_close(Handle h) { Close(file_of(h)); }

const Reader g_file_reader = {file_reader_read, file_reader_size, file_seek, file_tell, file_is_valid, file_is_eof};
const Writer g_file_writer = {file_writer_write, file_seek, file_tell, file_is_valid};
const ReadProvider g_file_read_provider = {file_open_read, file_close, IsFile};
const WriteProvider g_file_write_provider = {file_open_write, file_close};

// Reads the whole file into data + offset, which has room for it; what a short read missed is zeroed.
static void read_whole(File file, uint8_t *to, size_t size) {
	const size_t got = Read(file, to, size);
	if (got < size)
		memset(to + got, 0, size - got);
}

bool FileToData(const char *path, Data &data, bool silent) {
	const File file = Open(path, silent);
	if (!IsValid(file))
		return false;
	const size_t size = GetSize(file);
	const bool ok = data.Resize(size);
	if (ok && size)
		read_whole(file, data.GetData(), size);
	Close(file);
	return ok;
}

bool LoadDataFromFile(const char *path, Data &data) {
	const File file = Open(path);
	if (!IsValid(file))
		return false;
	const size_t size = GetSize(file), at = data.GetCursor();
	const bool ok = data.Skip(size);
	if (ok && size)
		read_whole(file, data.GetData() + at, size);
	Close(file);
	return ok;
}

bool SaveDataToFile(const char *path, const Data &data) {
	const File file = OpenWrite(path);
	if (!IsValid(file))
		return false;
	const bool written = Write(file, data.GetData(), data.GetSize()) == data.GetSize();
	return CloseWritten(file) && written;
}

std::string FileToString(const char *path, bool silent) {
	const File file = Open(path, silent);
	if (!IsValid(file))
		return {};
	std::string text(GetSize(file), '\0');
	Read(file, text.data(), text.size());
	Close(file);
	return text;
}

bool StringToFile(const char *path, const char *text) {
	const File file = OpenWrite(path);
	bool ok = true;
	if (text && *text) {
		const size_t length = strlen(text);
		ok = Write(file, text, length) == length;
	}
	Close(file);
	return ok;
}

// Both paths name one existing file, whatever the links or spellings in between.
static bool same_file(const char *a, const char *b) {
	struct stat sa, sb;
	return a && b && stat(a, &sa) == 0 && stat(b, &sb) == 0 && sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
}

bool CopyFile(const char *src, const char *dst) {
	// Opening the destination would truncate the source before a byte of it is read.
	if (same_file(src, dst))
		return false;
	const File in = Open(src);
	if (!IsValid(in))
		return false;
	const File out = OpenWrite(dst);
	bool ok = IsValid(out);
	std::vector<uint8_t> buffer(65536, 0);
	while (ok) {
		// 1: more to copy, 0: done, -1: failed (stale source or a read error).
		size_t n = 0;
		const int state = with_stream(in, -1, [&](FILE *stream) {
			if (feof(stream))
				return 0;
			n = fread(buffer.data(), 1, buffer.size(), stream);
			return n ? 1 : ferror(stream) ? -1 : 0;
		});
		if (state <= 0) {
			ok = state == 0;
			break;
		}
		ok = Write(out, buffer.data(), n) == n;
	}
	if (!CloseWritten(out))
		ok = false;
	Close(in);
	return ok;
}

bool Exists(const char *path) {
	struct stat st;
	return path && stat(path, &st) == 0;
}

bool IsFile(const char *path) {
	struct stat st;
	return path && stat(path, &st) == 0 && S_ISREG(st.st_mode);
}

bool IsDir(const char *path) {
	struct stat st;
	return path && stat(path, &st) == 0 && S_ISDIR(st.st_mode);
}

bool IsDirectory(const char *path) { return IsDir(path); }

bool Unlink(const char *path) { return path && unlink(path) == 0; }

FileInfo GetFileInfo(const char *path) {
	struct stat st;
	if (!path || stat(path, &st) != 0)
		return FileInfo{};
	return FileInfo{S_ISREG(st.st_mode), uint64_t(st.st_size), int64_t(st.st_ctime), int64_t(st.st_mtime)};
}

std::vector<DirEntry> ListDir(const char *path, int type_mask) {
	std::vector<DirEntry> entries = list_all(path);
	std::erase_if(entries, [&](const DirEntry &e) { return !(e.type & type_mask); });
	return entries;
}

// PathJoin(base, name) for a base that PathJoin made, or a bare entry name, and an entry name: without a "\\"
// in either, the two are clean already and the join costs their bytes, not a split of the whole path.
static std::string join_entry(const std::string &base, const std::string &name) {
	const bool plain = !base.empty() && base.find('\\') == std::string::npos && name.find('\\') == std::string::npos;
	return plain ? base + "/" + name : PathJoin(base, name);
}

// Appends the entries of dir, named below prefix (bare names when it is empty), then those of its
// subdirectories; each name is joined once, so a deep chain costs what its listings cost.
static void list_recursive(const std::string &dir, bool top, const std::string &prefix, int type_mask,
                           std::vector<DirEntry> &entries) {
	const std::vector<DirEntry> all = list_all(dir.c_str());
	for (const DirEntry &e : all)
		if (e.type & type_mask)
			entries.push_back(DirEntry{e.type, prefix.empty() ? e.name : join_entry(prefix, e.name)});
	for (const DirEntry &sub : all)
		if (sub.type == DE_Dir)
			list_recursive(top ? PathJoin(dir, sub.name) : join_entry(dir, sub.name), false,
			               prefix.empty() ? sub.name : join_entry(prefix, sub.name), type_mask, entries);
}

std::vector<DirEntry> ListDirRecursive(const char *path, int type_mask) {
	std::vector<DirEntry> entries;
	if (path)
		list_recursive(path, true, "", type_mask, entries);
	return entries;
}

size_t GetDirSize(const char *path) {
	size_t size = 0;
	for (const DirEntry &e : ListDirRecursive(path, DE_All))
		if (e.type == DE_File)
			size += GetFileInfo(PathJoin(path, e.name).c_str()).size;
	return size;
}

bool MkDir(const char *path, int permissions, bool) { return path && mkdir(path, mode_t(permissions & 0xFFFF)) == 0; }

bool MkTree(const char *path, int permissions, bool) {
	if (!path)
		return false;
	std::string accumulated;
	for (const std::string &part : split(CleanPath(path), "/")) {
		accumulated += part + "/";
		if (part.ends_with(":"))
			continue; // a drive name
		struct stat st;
		if (stat(accumulated.c_str(), &st) != 0 && mkdir(accumulated.c_str(), mode_t(permissions & 0xFFFF)) != 0)
			return false;
	}
	return true;
}

bool RmDir(const char *path, bool verbose) {
	if (path && remove(path) == 0)
		return true;
	if (verbose)
		warn(format("RmDir(%1) failed with error: %2").arg(path).arg(errno).c_str());
	return false;
}

bool RmTree(const char *path, bool verbose) {
	if (!path)
		return false;
	struct stat st;
	if (lstat(path, &st) == 0 && S_ISLNK(st.st_mode))
		return RmDir(path, verbose); // the link goes, never what it points to
	DIR *dir = opendir(path);
	if (!dir)
		return false;
	bool ok = true;
	while (ok) {
		const dirent *entry = readdir(dir);
		if (!entry)
			break;
		if (is_dot_entry(entry->d_name))
			continue;
		const std::string full = PathJoin(path, entry->d_name);
		if (entry_type(path, entry) == DE_Dir) {
			ok = RmTree(full.c_str(), verbose);
		} else if (remove(full.c_str()) != 0) {
			if (verbose)
				warn(format("RmTree(%1) failed to delete %2: %3").arg(path).arg(full).arg(strerror(errno)).c_str());
			ok = false;
		}
	}
	closedir(dir);
	return ok && RmDir(path, verbose);
}

bool CopyDir(const char *src, const char *dst) {
	if (!IsDir(src) || !dst)
		return false;
	for (const DirEntry &e : ListDir(src, DE_All))
		if (e.type == DE_File && !CopyFile(PathJoin(src, e.name).c_str(), PathJoin(dst, e.name).c_str()))
			return false;
	return true;
}

// inner is outer or a path below it.
static bool lies_within(const std::string &inner, const std::string &outer) {
	return inner == outer || inner.starts_with(outer.ends_with("/") ? outer : outer + "/");
}

static bool copy_tree(const char *src, const char *dst) {
	if (!IsDir(src) || !IsDir(dst))
		return false;
	for (const DirEntry &e : ListDir(src, DE_All)) {
		const std::string from = PathJoin(src, e.name), to = PathJoin(dst, e.name);
		if (e.type == DE_Dir) {
			if (mkdir(to.c_str(), 01777) != 0 || !copy_tree(from.c_str(), to.c_str()))
				return false;
		} else if (e.type == DE_File && !CopyFile(from.c_str(), to.c_str())) {
			return false;
		}
	}
	return true;
}

bool CopyDirRecursive(const char *src, const char *dst) {
	if (!IsDir(src) || !IsDir(dst))
		return false;
	// A copy into the tree itself would copy its own copies until the paths grow too long.
	const std::string real_src = GetAbsolutePath(src), real_dst = GetAbsolutePath(dst);
	if (lies_within(CleanPath(dst), CleanPath(src)) || (!real_src.empty() && lies_within(real_dst, real_src)))
		return false;
	return copy_tree(src, dst);
}

} // namespace qv
