// Test helpers: the library loaded by file name and bound by export name, as callers do;
// temporary folders and files.
#pragma once

#include <string>

class CodexLibrary
{
public:
    // Loads "libCodex.so" or "libCodex64.so" from the build folder.
    explicit CodexLibrary(const char* fileName);
    ~CodexLibrary();
    CodexLibrary(const CodexLibrary&) = delete;
    CodexLibrary& operator=(const CodexLibrary&) = delete;

    bool IsLoaded() const { return m_handle != nullptr; }
    void* Symbol(const char* name) const;
    template <class F>
    F Bind(const char* name) const
    {
        return reinterpret_cast<F>(Symbol(name));
    }
    // Unloads now (the destructor then does nothing).
    void Unload();

private:
    void* m_handle = nullptr;
};

// The Codex64 build, loaded once for the whole test program.
const CodexLibrary& Codex64();

// A fresh folder under the temporary folder, removed with its contents at destruction.
class TempFolder
{
public:
    TempFolder();
    ~TempFolder();
    const std::string& Path() const { return m_path; }
    std::string operator/(const std::string& name) const { return m_path + "/" + name; }

private:
    std::string m_path;
};

void WriteFile(const std::string& path, const std::string& bytes);
std::string ReadFile(const std::string& path);
bool FileExists(const std::string& path);
