/*
 * IniFile wraps a SimpleIni CSimpleIniA behind a pimpl. It keeps every section and key it reads,
 * so toString and save write the whole file back. All typed getters go through getString and parse
 * with the locale-independent numtext functions. All setters go through setString, so numbers are
 * written with a '.'. Both loads replace the whole Impl first, so the keys of an earlier file
 * never survive a failed or repeated load.
 */
#define SI_NO_CONVERSION
#define SI_IMPLEMENTATION
#include "common/ini_file.h"

#include <SimpleIni.h>

#include <algorithm>
#include <fstream>
#include <sstream>

#include "common/atomic_file.h"
#include "common/numtext.h"

namespace cs {

struct IniFile::Impl {
    CSimpleIniA ini{false, true, false};  // not UTF-8 checked, multi-key, no multi-line
    // Without spaces, pairs are written as key=value, with no blanks around the '='.
    Impl() { ini.SetSpaces(false); }
};

IniFile::IniFile() : impl_(std::make_unique<Impl>()) {}
IniFile::~IniFile() = default;
IniFile::IniFile(IniFile&&) noexcept = default;
IniFile& IniFile::operator=(IniFile&&) noexcept = default;

bool IniFile::load(const std::string& path) {
    // The Impl is replaced before the file is opened, so a missing file leaves an empty ini rather
    // than the previous content.
    impl_ = std::make_unique<Impl>();
    // Binary mode passes the bytes to the parser unchanged, with no line-end translation on
    // Windows.
    std::ifstream in(path, std::ios::binary);
    if (!in) return false;
    std::stringstream buffer;
    buffer << in.rdbuf();
    return loadFromString(buffer.str());
}

bool IniFile::loadFromString(const std::string& text) {
    impl_ = std::make_unique<Impl>();
    // LoadData reports failure with a negative SI_Error; zero and the positive codes count as
    // success.
    return impl_->ini.LoadData(text) >= 0;
}

std::string IniFile::toString() const {
    std::string out;
    impl_->ini.Save(out);
    return out;
}

bool IniFile::save(const std::string& path) const {
    return writeFileAtomic(path, toString());
}

bool IniFile::hasSection(const std::string& section) const {
    return impl_->ini.GetSection(section.c_str()) != nullptr;
}

bool IniFile::hasKey(const std::string& section, const std::string& key) const {
    return impl_->ini.GetValue(section.c_str(), key.c_str(), nullptr) != nullptr;
}

std::string IniFile::getString(const std::string& section, const std::string& key,
                               const std::string& fallback) const {
    // A null default lets a missing key, which gives the fallback, be told apart from a key
    // present with an empty value, which gives "".
    const char* v = impl_->ini.GetValue(section.c_str(), key.c_str(), nullptr);
    return v ? std::string(v) : fallback;
}

long IniFile::getInt(const std::string& section, const std::string& key, long fallback) const {
    // A missing key gives "", which parseLong rejects. So a missing key and a malformed value such
    // as "12abc" both give the fallback.
    auto v = parseLong(getString(section, key));
    return v ? *v : fallback;
}

double IniFile::getDouble(const std::string& section, const std::string& key,
                          double fallback) const {
    auto v = parseDouble(getString(section, key));
    return v ? *v : fallback;
}

bool IniFile::getBool(const std::string& section, const std::string& key, bool fallback) const {
    std::string v = getString(section, key);
    if (v.empty()) return fallback;
    // Letter case is ignored, so "Yes" and "TRUE" count as true. An unknown word such as "on"
    // gives the fallback.
    std::transform(v.begin(), v.end(), v.begin(), [](unsigned char c) { return std::tolower(c); });
    if (v == "1" || v == "true" || v == "yes") return true;
    if (v == "0" || v == "false" || v == "no") return false;
    return fallback;
}

void IniFile::setString(const std::string& section, const std::string& key,
                        const std::string& value) {
    // With multi-key mode on, the force-replace argument is what stops this call from adding a
    // second key of the same name.
    impl_->ini.SetValue(section.c_str(), key.c_str(), value.c_str(), nullptr, true);
}

void IniFile::setInt(const std::string& section, const std::string& key, long value) {
    setString(section, key, std::to_string(value));
}

void IniFile::setDouble(const std::string& section, const std::string& key, double value) {
    setString(section, key, formatDouble(value));
}

void IniFile::setBool(const std::string& section, const std::string& key, bool value) {
    setString(section, key, value ? "1" : "0");
}

void IniFile::deleteKey(const std::string& section, const std::string& key) {
    // The true argument also removes the section once its last key has gone.
    impl_->ini.Delete(section.c_str(), key.c_str(), true);
}

std::vector<std::string> IniFile::sections() const {
    CSimpleIniA::TNamesDepend names;
    impl_->ini.GetAllSections(names);
    // GetAllSections gives no particular order, so the names are sorted by load order.
    names.sort(CSimpleIniA::Entry::LoadOrder());
    std::vector<std::string> out;
    for (const auto& n : names) out.emplace_back(n.pItem);
    return out;
}

std::vector<std::string> IniFile::keys(const std::string& section) const {
    CSimpleIniA::TNamesDepend names;
    impl_->ini.GetAllKeys(section.c_str(), names);
    names.sort(CSimpleIniA::Entry::LoadOrder());
    std::vector<std::string> out;
    for (const auto& n : names) out.emplace_back(n.pItem);
    return out;
}

}  // namespace cs
