/*
 * Collects JSON values on a stack of open containers and prints the result once the outermost
 * value is complete. Begin calls push a container, value calls go through Tree::Add into the top
 * one, and End calls pop it and add it to its parent. A value added while nothing is open is
 * printed at once.
 */
#include "tools/ctl/Json.h"

#include "core/base/Unicode.h"

#include <nlohmann/json.hpp>
#include <vector>

namespace tesselix::ctl {

namespace {

constexpr int kIndent = 2;

// The replace handler matters, since the library's default throws on malformed UTF-8. The false
// keeps non-ASCII characters as they are instead of escaping them.
std::string Dump(const nlohmann::ordered_json& value) {
    return value.dump(kIndent, ' ', false, nlohmann::ordered_json::error_handler_t::replace);
}

} // namespace

struct CJsonWriter::Tree {
    struct Open {
        nlohmann::ordered_json value;
        std::string key; // of this container in its parent object
    };
    std::vector<Open> open;
    std::string key;

    // Places a finished value in the open container, or writes it when none is open.
    void Add(std::ostream& out, nlohmann::ordered_json value) {
        if (open.empty()) {
            out << Dump(value) << '\n';
            return;
        }
        nlohmann::ordered_json& container = open.back().value;
        if (container.is_object()) {
            // A key given twice keeps its first place and takes the later value.
            container[key] = std::move(value);
        } else {
            container.push_back(std::move(value));
        }
    }
};

CJsonWriter::CJsonWriter(std::ostream& out) : out_(out), tree_(std::make_unique<Tree>()) {}

CJsonWriter::~CJsonWriter() = default;

std::string JsonQuoted(std::string_view utf8) {
    return Dump(nlohmann::ordered_json(std::string(utf8)));
}

std::string JsonQuoted(std::u16string_view utf16) {
    return JsonQuoted(Utf16ToUtf8(utf16));
}

CJsonWriter& CJsonWriter::BeginObject() {
    tree_->open.push_back({nlohmann::ordered_json::object(), tree_->key});
    return *this;
}

CJsonWriter& CJsonWriter::BeginArray() {
    tree_->open.push_back({nlohmann::ordered_json::array(), tree_->key});
    return *this;
}

CJsonWriter& CJsonWriter::EndObject() {
    // Needs a matching Begin: back() on an empty vector is undefined.
    Tree::Open finished = std::move(tree_->open.back());
    tree_->open.pop_back();
    // Members written inside have overwritten the shared key, so this container's own name is put
    // back before Add uses it.
    tree_->key = finished.key;
    tree_->Add(out_, std::move(finished.value));
    return *this;
}

CJsonWriter& CJsonWriter::EndArray() {
    return EndObject();
}

CJsonWriter& CJsonWriter::Key(std::string_view key) {
    tree_->key = key;
    return *this;
}

CJsonWriter& CJsonWriter::String(std::string_view text) {
    tree_->Add(out_, std::string(text));
    return *this;
}

CJsonWriter& CJsonWriter::String(std::u16string_view text) {
    tree_->Add(out_, Utf16ToUtf8(text));
    return *this;
}

CJsonWriter& CJsonWriter::Number(long long number) {
    tree_->Add(out_, number);
    return *this;
}

CJsonWriter& CJsonWriter::Bool(bool value) {
    tree_->Add(out_, value);
    return *this;
}

CJsonWriter& CJsonWriter::Null() {
    tree_->Add(out_, nullptr);
    return *this;
}

} // namespace tesselix::ctl
