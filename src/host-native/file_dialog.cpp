#include "host-native/file_dialog.hpp"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <span>
#include <utility>

#include "common/utf8.hpp"
#include "host-native/dialog_backends.hpp"

namespace loomwright_host_native {

namespace dialog {

namespace {

// A bus address's value escaping: bytes outside [-0-9A-Za-z_/.\*] as %XX.
std::string address_escaped(std::string_view text) {
    static constexpr char HEX[] = "0123456789abcdef";
    std::string out;
    for (const char c : text) {
        const auto b = static_cast<unsigned char>(c);
        const bool plain = (b >= '0' && b <= '9') || (b >= 'A' && b <= 'Z') || (b >= 'a' && b <= 'z') ||
                           b == '-' || b == '_' || b == '/' || b == '.' || b == '\\' || b == '*';
        if (plain) {
            out.push_back(c);
        } else {
            out.push_back('%');
            out.push_back(HEX[b >> 4]);
            out.push_back(HEX[b & 15]);
        }
    }
    return out;
}

int hex_digit(char c) noexcept {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

}  // namespace

std::optional<std::string> session_bus_address() {
    if (const char* address = std::getenv("DBUS_SESSION_BUS_ADDRESS"); address && *address) {
        if (std::string_view(address).starts_with("autolaunch:")) return std::nullopt;
        return std::string(address);
    }
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    if (!runtime || runtime[0] != '/') return std::nullopt;
    const std::string socket = std::string(runtime) + "/bus";
    struct stat st {};
    if (::stat(socket.c_str(), &st) != 0 || !S_ISSOCK(st.st_mode) || st.st_uid != ::getuid())
        return std::nullopt;
    return "unix:path=" + address_escaped(socket);
}

std::optional<std::filesystem::path> file_uri_path(std::string_view uri) {
    constexpr std::string_view SCHEME = "file://";
    if (uri.size() < SCHEME.size()) return std::nullopt;
    for (std::size_t i = 0; i < SCHEME.size(); ++i) {
        const char c = uri[i];
        if ((c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c) != SCHEME[i]) return std::nullopt;
    }
    uri.remove_prefix(SCHEME.size());
    const std::size_t slash = uri.find('/');
    if (slash == std::string_view::npos) return std::nullopt;
    const std::string_view host = uri.substr(0, slash);
    if (!host.empty() && host != "localhost") return std::nullopt;
    std::string bytes;
    for (std::size_t i = slash; i < uri.size(); ++i) {
        const int hi = uri[i] == '%' && i + 2 < uri.size() ? hex_digit(uri[i + 1]) : -1;
        const int lo = hi >= 0 ? hex_digit(uri[i + 2]) : -1;
        if (lo >= 0) {
            bytes.push_back(static_cast<char>(hi * 16 + lo));
            i += 2;
        } else {
            bytes.push_back(uri[i]);
        }
    }
    return std::filesystem::path(std::move(bytes));
}

std::string as_utf8(std::string_view bytes) {
    return common::utf8::decode_lossy(
        std::span<const std::uint8_t>(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()));
}

std::string portal_parent(std::uint32_t window) {
    if (window == 0) return {};
    char text[16];
    std::snprintf(text, sizeof text, "x11:%x", window);
    return text;
}

std::vector<std::string> zenity_arguments(const DialogRequest& request) {
    std::vector<std::string> args{"zenity", "--file-selection", "--title=" + request.title};
    std::string patterns;
    for (const std::string& extension : request.filter.extensions) {
        if (!patterns.empty()) patterns += ' ';
        patterns += "*." + extension;
    }
    args.push_back("--file-filter=" + request.filter.name + " | " + patterns);
    if (request.kind == DialogRequest::Kind::Save) {
        args.emplace_back("--save");
        args.emplace_back("--confirm-overwrite");
        args.push_back("--filename=" + request.suggested_name);
    }
    if (request.parent != 0) {
        args.emplace_back("--modal");
        args.push_back("--attach=" + std::to_string(request.parent));
    }
    return args;
}

namespace {

// The portal first; the program when the portal cannot be asked, or does not
// take the call.
class DesktopDialog final : public FileDialog {
public:
    explicit DesktopDialog(DialogRequest request) : request_(std::move(request)) {
        if (const auto address = session_bus_address()) {
            if (auto portal = PortalDialog::start(request_, *address)) portal_ = std::move(*portal);
        }
        if (!portal_) start_program();
    }

    std::optional<DialogAnswer> poll() override {
        if (portal_) {
            auto answer = portal_->poll();
            if (!answer || answer->has_value()) return answer;
            portal_.reset();
            start_program();
        }
        if (failed_) return std::exchange(failed_, std::nullopt);
        if (program_) return program_->poll();
        return std::nullopt;
    }

private:
    void start_program() {
        auto program = ZenityDialog::start(request_);
        if (program) {
            program_ = std::move(*program);
        } else {
            failed_ = DialogAnswer(common::pass_on(std::move(program)));
        }
    }

    DialogRequest request_;
    std::unique_ptr<PortalDialog> portal_;
    std::unique_ptr<ZenityDialog> program_;
    std::optional<DialogAnswer> failed_;
};

}  // namespace

}  // namespace dialog

std::unique_ptr<FileDialog> open_dialog(const DialogRequest& request) {
    return std::make_unique<dialog::DesktopDialog>(request);
}

}  // namespace loomwright_host_native
