// The settings store behind a loaded configuration.
//
// Three layers, consulted in this order: values set during the run, values read from the file,
// defaults. Keys are case-insensitive (lower-cased when set, read or loaded). Writing the file
// serialises the three layers merged, keys in ascending order, so settings the program does not
// know survive a write and defaults are written out.
#pragma once

#include <map>
#include <optional>
#include <string>
#include <string_view>

#include "config/formats.hpp"
#include "config/tree.hpp"
#include "util/error.hpp"

namespace config {

class FileLock;  // file_io.hpp

class Store {
  public:
    Store(std::string path, Format format) : path_(std::move(path)), format_(format) {}

    const std::string& Path() const { return path_; }
    Format FileFormat() const { return format_; }

    void SetDefault(std::string_view key, Tree value);
    void Set(std::string_view key, Tree value);
    void ClearSet() { set_.clear(); }
    std::optional<Tree> Get(std::string_view key) const;
    // All settings of the three layers as one mapping, keys in ascending order.
    Tree Merged() const;

    // Replaces the file layer with the file's content: the open or read error as it is, or
    // "While parsing config: <path>: <parser message>" (the parser's message names the line and
    // column).
    util::Status Read();
    // The same, from the file that `lock` holds (the file the next Write replaces).
    util::Status Read(const FileLock& lock);
    // Replaces the file layer with the settings of a document read from the file; two keys
    // that differ only in letter case are an error (and the layer stays as it was).
    util::Status SetFileLayer(const Tree& doc);
    // Writes the merged settings to the file that `lock` holds, replacing its content as a
    // whole (ReplaceFile); a new file is private to the user (mode 0600), an existing one keeps
    // its mode. The new text is read back first: unless it gives the same configuration, the
    // file is left as it is and the write fails.
    util::Status Write(const FileLock& lock) const;

    // Whether the run changed the server list: its records are then written with their fields
    // in the program's order rather than as they were read.
    bool serversChanged = false;

  private:
    util::Status Parse(const util::Result<std::string>& text);

    std::string path_;
    Format format_;
    std::map<std::string, Tree> set_;
    std::map<std::string, Tree> file_;
    std::map<std::string, Tree> defaults_;
};

}  // namespace config
