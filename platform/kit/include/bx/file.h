// Files as kit writers.
#pragma once
#include <bx/readerwriter.h>

#include <stdio.h>

#include <string>

namespace bx {

// Gives file writers a path that owns its text, taken implicitly from a C string or std::string,
// and a FILE-backed writer that free functions open and close by pointer.
class FilePath {
public:
	// A null path becomes an empty string, since std::string must not be built from null.
	FilePath(const char *path) : path_(path ? path : "") {}
	FilePath(const std::string &path) : path_(path) {}
	const char *getCPtr() const { return path_.c_str(); }

private:
	std::string path_;
};

// Writes to a file; closes on destruction.
class FileWriter : public WriterI {
public:
	FileWriter() = default;
	~FileWriter() override { close(); }
	// A copy would share file_, and both destructors would then close it.
	FileWriter(const FileWriter &) = delete;
	FileWriter &operator=(const FileWriter &) = delete;

	bool open(const FilePath &path, bool append = false, Error *err = nullptr);
	void close();
	int32_t write(const void *data, int32_t size, Error *err) override;

private:
	FILE *file_ = nullptr;
};

inline bool open(FileWriter *writer, const FilePath &path, bool append = false, Error *err = nullptr) {
	return writer->open(path, append, err);
}

inline void close(FileWriter *writer) { writer->close(); }

} // namespace bx
