// Stream buffers for the print stream writers (PYXPrintStreamEncoders.h),
// for speed.
//
// The writers end every line with a flush of the stream, as text written
// with std::endl does. A std::ofstream or a std::filebuf passes every flush
// on to the file: one write call per line of about 100 characters, which
// makes an ASCII85 dump of a large image many times slower than its
// encoding. Both buffers below keep what they are given in memory and let a
// flush pass without writing anything: the memory buffer keeps all of it,
// the file buffer writes it out in large blocks as they fill and the rest
// when finished.
//
// Neither is safe to share between threads; each stream its own buffer.
#pragma once

#include <cstddef>
#include <cstdio>
#include <streambuf>
#include <string>

/// Keeps every character written in one string, which grows as a
/// std::string does; reserve() ahead of a large image saves the copies of
/// its growth. A flush does nothing.
class PYXPrintMemoryBuffer : public std::streambuf {
 public:
  PYXPrintMemoryBuffer() = default;

  /// Room for iCharacters without growing.
  void reserve(std::size_t iCharacters) { _text.reserve(iCharacters); }

  /// The characters written so far (a copy, as std::stringbuf::str gives).
  std::string str() const { return _text; }

  /// The characters written so far, without a copy; valid until the next
  /// write or clear().
  const std::string& text() const { return _text; }

  /// Forgets the characters and keeps the storage, for the next text.
  void clear() { _text.clear(); }

 protected:
  int_type overflow(int_type iChar) override
  {
    if (!traits_type::eq_int_type(iChar, traits_type::eof())) _text.push_back(traits_type::to_char_type(iChar));
    return traits_type::not_eof(iChar);
  }

  std::streamsize xsputn(const char* iText, std::streamsize iCount) override
  {
    _text.append(iText, static_cast<std::size_t>(iCount));
    return iCount;
  }

 private:
  std::string _text;
};

/// Writes to an open file (which stays the caller's) in blocks: characters
/// are held until kBlockBytes or more are, and a flush does not write them. finish(), or the destructor, writes the rest; call
/// finish() before closing the file to learn whether every write succeeded.
/// Once a write has failed, every later write of the stream fails too, so
/// that the stream's badbit shows it.
class PYXPrintFileBuffer : public std::streambuf {
 public:
  static constexpr std::size_t kBlockBytes = std::size_t(1) << 20;

  explicit PYXPrintFileBuffer(std::FILE* iFile) : _file(iFile) { _block.reserve(kBlockBytes); }
  PYXPrintFileBuffer(const PYXPrintFileBuffer&) = delete;
  PYXPrintFileBuffer& operator=(const PYXPrintFileBuffer&) = delete;
  ~PYXPrintFileBuffer() override { finish(); }

  /// Writes what is held and passes it on to the file (std::fflush). True
  /// when every write so far has succeeded.
  bool finish()
  {
    writeBlock();
    if (_good && _file && std::fflush(_file) != 0) _good = false;
    return _good;
  }

 protected:
  int_type overflow(int_type iChar) override
  {
    if (traits_type::eq_int_type(iChar, traits_type::eof())) return traits_type::not_eof(iChar);
    if (!_good) return traits_type::eof();
    _block.push_back(traits_type::to_char_type(iChar));
    if (_block.size() >= kBlockBytes) writeBlock();
    return _good ? iChar : traits_type::eof();
  }

  std::streamsize xsputn(const char* iText, std::streamsize iCount) override
  {
    if (!_good) return 0;
    _block.append(iText, static_cast<std::size_t>(iCount));
    if (_block.size() >= kBlockBytes) writeBlock();
    return _good ? iCount : 0;
  }

 private:
  void writeBlock()
  {
    if (_good && !_block.empty() && (!_file || std::fwrite(_block.data(), 1, _block.size(), _file) != _block.size()))
      _good = false;
    _block.clear();
  }

  std::FILE* _file;
  std::string _block;
  bool _good = true;
};
