/*
 * Writes binary files through stdio, one open at a time: open first closes the file held before,
 * then truncates or appends, and write returns the number of bytes taken.
 */
#include <bx/file.h>

namespace bx {

bool FileWriter::open(const FilePath &path, bool append, Error *err) {
	close();
	file_ = std::fopen(path.getCPtr(), append ? "ab" : "wb");
	if (!file_ && err)
		err->setError(1, "could not open the file for writing");
	return file_ != nullptr;
}

void FileWriter::close() {
	if (file_)
		std::fclose(file_);
	// Makes a second close do nothing, and a write after closing report an error.
	file_ = nullptr;
}

int32_t FileWriter::write(const void *data, int32_t size, Error *err) {
	if (!file_ || size < 0 || !data) {
		if (err)
			err->setError(2, "nothing to write to");
		return 0;
	}
	int32_t written = int32_t(std::fwrite(data, 1, size_t(size), file_));
	if (written != size && err)
		err->setError(3, "short write");
	return written;
}

} // namespace bx
