// The desktop portal's file chooser over the session bus.
//
// One private connection per dialog. Nothing waits: the messages go out
// together (Hello, AddMatch for the request's Response signal, the call) and
// every poll reads what has come in. Replies are told apart by their reply
// serial; the Response signal by its request path, which ends with the token
// this dialog chose (so it is recognised even before the call's reply says
// the path).
#include <cstdio>
#include <cstring>
#include <random>
#include <utility>

#include "common/utf8.hpp"
#include "host-native/dbus_lib.hpp"
#include "host-native/dialog_backends.hpp"

namespace loomwright_host_native::dialog {

namespace {

constexpr const char* PORTAL = "org.freedesktop.portal.Desktop";
constexpr const char* PORTAL_PATH = "/org/freedesktop/portal/desktop";
constexpr const char* FILE_CHOOSER = "org.freedesktop.portal.FileChooser";
constexpr const char* REQUEST = "org.freedesktop.portal.Request";
constexpr std::string_view REQUEST_PREFIX = "/org/freedesktop/portal/desktop/request/";
// Limits the wait for the portal to take the call, not the time the user spends in the dialog.
constexpr auto CALL_TIMEOUT = std::chrono::seconds(25);

// Dereferences without a check, so it may be used only after start has found the library loaded. A
// PortalDialog exists only past that point.
const dbus::Dbus& lib() { return *dbus::library(); }

// Appends to a message; every append checks for memory, which libdbus
// reports by answering false.
class Writer {
public:
    explicit Writer(DBusMessage* message) { lib().message_iter_init_append(message, &top_); }

    bool ok() const noexcept { return ok_; }
    DBusMessageIter& top() noexcept { return top_; }

    // libdbus ends the process on a string that is not UTF-8: such a text
    // goes with its ill-formed bytes replaced.
    void string(DBusMessageIter& into, const std::string& text) {
        // An empty repaired string means the text was already valid: replacing ill-formed bytes
        // leaves at least one U+FFFD, so a repaired text is never empty.
        const std::string repaired = common::utf8::is_valid(text) ? std::string() : as_utf8(text);
        const char* value = repaired.empty() ? text.c_str() : repaired.c_str();
        ok_ = ok_ && lib().message_iter_append_basic(&into, DBUS_TYPE_STRING, &value);
    }
    void uint32(DBusMessageIter& into, std::uint32_t value) {
        ok_ = ok_ && lib().message_iter_append_basic(&into, DBUS_TYPE_UINT32, &value);
    }
    void boolean(DBusMessageIter& into, bool value) {
        // libdbus reads a dbus_bool_t through the pointer, which is wider than a C++ bool, so the
        // value is converted first.
        const dbus_bool_t b = value ? TRUE : FALSE;
        ok_ = ok_ && lib().message_iter_append_basic(&into, DBUS_TYPE_BOOLEAN, &b);
    }
    // Runs `fill` inside a container of the type (and element signature).
    template <class Fill>
    void container(DBusMessageIter& into, int type, const char* signature, Fill fill) {
        DBusMessageIter inner;
        // If the container cannot be opened, inner is not usable and fill must not run.
        if (!ok_ || !lib().message_iter_open_container(&into, type, signature, &inner)) {
            ok_ = false;
            return;
        }
        fill(inner);
        // The close stands on the left so that it runs even when an append inside fill failed; ok_
        // on the right keeps that earlier failure.
        ok_ = lib().message_iter_close_container(&into, &inner) && ok_;
    }
    // One "key": variant pair of an a{sv}.
    template <class Fill>
    void entry(DBusMessageIter& dict, const char* key, const char* signature, Fill fill) {
        // A dict entry, like a struct, is opened with a null signature, while a variant must be
        // told the type it will hold. The signature passed in therefore has to match what fill
        // appends.
        container(dict, DBUS_TYPE_DICT_ENTRY, nullptr, [&](DBusMessageIter& pair) {
            string(pair, key);
            container(pair, DBUS_TYPE_VARIANT, signature, fill);
        });
    }
    // A filter (sa(us)): its name and its glob patterns (kind 0).
    void filter(DBusMessageIter& into, const DialogFilter& f) {
        container(into, DBUS_TYPE_STRUCT, nullptr, [&](DBusMessageIter& s) {
            string(s, f.name);
            container(s, DBUS_TYPE_ARRAY, "(us)", [&](DBusMessageIter& patterns) {
                // The extensions "preset" and "presetbank" become the pairs (0, "*.preset") and
                // (0, "*.presetbank").
                for (const std::string& extension : f.extensions) {
                    container(patterns, DBUS_TYPE_STRUCT, nullptr, [&](DBusMessageIter& p) {
                        uint32(p, 0);
                        string(p, "*." + extension);
                    });
                }
            });
        });
    }

private:
    DBusMessageIter top_;
    // Stays false after the first failure, and later appends are skipped, so a message's builder
    // checks once at the end.
    bool ok_ = true;
};

// Gives back one reference when the scope ends, on early returns too; a null message is allowed.
struct MessageRef {
    DBusMessage* message;
    ~MessageRef() {
        if (message) lib().message_unref(message);
    }
};

// Sends a message (which is dropped after); its serial, 0 when it could not be queued.
std::uint32_t send(DBusConnection* connection, DBusMessage* message) {
    // The connection's queue holds its own reference, so this one can go as soon as the message is
    // queued. A null message from a failed build gives 0 as well, so callers test building and
    // sending in one place. D-Bus never uses 0 as a serial.
    MessageRef ref{message};
    if (!message) return 0;
    dbus_uint32_t serial = 0;
    return lib().connection_send(connection, message, &serial) ? serial : 0;
}

DBusMessage* bus_call(const char* method) {
    return lib().message_new_method_call("org.freedesktop.DBus", "/org/freedesktop/DBus",
                                         "org.freedesktop.DBus", method);
}

DBusMessage* add_match(const std::string& rule) {
    DBusMessage* message = bus_call("AddMatch");
    if (!message) return nullptr;
    Writer w(message);
    w.string(w.top(), rule);
    // The rule's outcome is not waited for; take would ignore a reply to it anyway, as it knows
    // just the serials of Hello and the chooser call.
    lib().message_set_no_reply(message, TRUE);
    if (!w.ok()) {
        lib().message_unref(message);
        return nullptr;
    }
    return message;
}

// Builds the call in the order the portal's signature demands: parent window, title, then the
// options dictionary. Gives null when memory ran out, after releasing the half-built message.
DBusMessage* chooser_call(const DialogRequest& request, const std::string& token) {
    const bool save = request.kind == DialogRequest::Kind::Save;
    DBusMessage* message =
        lib().message_new_method_call(PORTAL, PORTAL_PATH, FILE_CHOOSER, save ? "SaveFile" : "OpenFile");
    if (!message) return nullptr;
    Writer w(message);
    w.string(w.top(), portal_parent(request.parent));
    w.string(w.top(), request.title);
    w.container(w.top(), DBUS_TYPE_ARRAY, "{sv}", [&](DBusMessageIter& options) {
        // The portal uses this token as the last element of the request's path, which is what take
        // and expected_path count on.
        w.entry(options, "handle_token", "s", [&](DBusMessageIter& v) { w.string(v, token); });
        w.entry(options, "modal", "b", [&](DBusMessageIter& v) { w.boolean(v, true); });
        w.entry(options, "filters", "a(sa(us))", [&](DBusMessageIter& v) {
            w.container(v, DBUS_TYPE_ARRAY, "(sa(us))",
                        [&](DBusMessageIter& list) { w.filter(list, request.filter); });
        });
        // Repeats the one filter of the list above, so it must be built from the same value.
        w.entry(options, "current_filter", "(sa(us))",
                [&](DBusMessageIter& v) { w.filter(v, request.filter); });
        if (save) {
            w.entry(options, "current_name", "s",
                    [&](DBusMessageIter& v) { w.string(v, request.suggested_name); });
        }
    });
    if (!w.ok()) {
        lib().message_unref(message);
        return nullptr;
    }
    return message;
}

// A token no other request of this process or another shares.
std::string fresh_token() {
    std::random_device device;
    // Joins two 32-bit draws into one 64-bit number. The text is 11 characters of prefix and 16
    // hex digits, 28 bytes with the terminator, and uses only characters that an object path
    // element allows.
    const std::uint64_t n = (std::uint64_t{device()} << 32) ^ device();
    char text[40];
    std::snprintf(text, sizeof text, "loomwright_%016llx", static_cast<unsigned long long>(n));
    return text;
}

// The first string of the "uris" entry of a Response's results.
std::optional<std::string> first_uri(DBusMessageIter& results) {
    const dbus::Dbus& d = lib();
    // Walks from the a{sv} to the "uris" entry, into its variant and then its array. The type is
    // checked at each level before it is entered or read, and an unexpected one gives none.
    if (d.message_iter_get_arg_type(&results) != DBUS_TYPE_ARRAY) return std::nullopt;
    DBusMessageIter dict;
    d.message_iter_recurse(&results, &dict);
    for (; d.message_iter_get_arg_type(&dict) == DBUS_TYPE_DICT_ENTRY; d.message_iter_next(&dict)) {
        DBusMessageIter pair;
        d.message_iter_recurse(&dict, &pair);
        if (d.message_iter_get_arg_type(&pair) != DBUS_TYPE_STRING) continue;
        const char* key = nullptr;
        d.message_iter_get_basic(&pair, &key);
        // The last condition also does work: it moves pair from the key to its value, which the
        // recursion below needs.
        if (!key || std::strcmp(key, "uris") != 0 || !d.message_iter_next(&pair)) continue;
        DBusMessageIter variant, list;
        d.message_iter_recurse(&pair, &variant);
        if (d.message_iter_get_arg_type(&variant) != DBUS_TYPE_ARRAY) return std::nullopt;
        d.message_iter_recurse(&variant, &list);
        // An empty array has no element type to report, so it ends here with none.
        if (d.message_iter_get_arg_type(&list) != DBUS_TYPE_STRING) return std::nullopt;
        const char* uri = nullptr;
        d.message_iter_get_basic(&list, &uri);
        // Copied, because the characters belong to the message and go with it.
        return uri ? std::optional<std::string>(uri) : std::nullopt;
    }
    return std::nullopt;
}

// The first argument as a string (a bus name or an object path).
std::optional<std::string> first_string(DBusMessage* message) {
    const dbus::Dbus& d = lib();
    DBusMessageIter args;
    // Serves three kinds of message: Hello's reply carries the unique name as a string, the
    // chooser's reply an object path, and an error usually a text. A message without arguments
    // gives none.
    if (!d.message_iter_init(message, &args)) return std::nullopt;
    const int type = d.message_iter_get_arg_type(&args);
    if (type != DBUS_TYPE_STRING && type != DBUS_TYPE_OBJECT_PATH) return std::nullopt;
    const char* text = nullptr;
    d.message_iter_get_basic(&args, &text);
    return text ? std::optional<std::string>(text) : std::nullopt;
}

}  // namespace

common::Result<std::unique_ptr<PortalDialog>> PortalDialog::start(const DialogRequest& request,
                                                                  const std::string& bus_address) {
    const auto& loaded = dbus::library();
    if (!loaded) return common::pass_on(loaded);
    const dbus::Dbus& d = *loaded;
    DBusError error;
    d.error_init(&error);
    // A private connection belongs to this dialog alone, which is why the destructor must close it
    // and not merely drop its reference.
    DBusConnection* connection = d.connection_open_private(bus_address.c_str(), &error);
    if (!connection) {
        std::string message = std::string("could not reach the session bus: ") +
                              (error.message ? error.message : "unknown error");
        d.error_free(&error);
        return common::fail(std::move(message));
    }
    // Losing the bus must not end the whole process; poll notices the lost connection and reports
    // it.
    d.connection_set_exit_on_disconnect(connection, FALSE);
    // From here the dialog owns the connection, so the early return below closes it through the
    // destructor.
    std::unique_ptr<PortalDialog> dialog(new PortalDialog(connection, fresh_token()));

    // Hello has to be the first message on a bus connection. Its reply brings the unique name that
    // expected_path needs.
    dialog->hello_ = send(connection, bus_call("Hello"));
    // Sent before the call, so the bus has the rule in place by the time a Response can be
    // emitted. The prefix loses its final slash because path_namespace takes an object path, which
    // cannot end in one.
    send(connection, add_match(std::string("type='signal',interface='") + REQUEST +
                               "',member='Response',path_namespace='" +
                               std::string(REQUEST_PREFIX.substr(0, REQUEST_PREFIX.size() - 1)) + "'"));
    dialog->call_ = send(connection, chooser_call(request, dialog->token_));
    if (dialog->hello_ == 0 || dialog->call_ == 0) return common::fail("could not send to the session bus");
    // A timeout of 0 writes what the socket takes now; later polls send the rest.
    d.connection_read_write(connection, 0);
    return dialog;
}

PortalDialog::PortalDialog(DBusConnection* connection, std::string token)
    : connection_(connection), token_(std::move(token)), started_(std::chrono::steady_clock::now()) {}

PortalDialog::~PortalDialog() {
    const dbus::Dbus& d = lib();
    // Once an answer has been given there is no request left to close, only the connection.
    if (!done_) {
        // What has come in may say the request's path.
        if (d.connection_read_write(connection_, 0)) {
            while (DBusMessage* message = d.connection_pop_message(connection_)) {
                MessageRef ref{message};
                // An answer that has already arrived means the dialog is gone, so no Close is
                // sent.
                if (take(message)) {
                    done_ = true;
                    break;
                }
            }
        }
        // If the call's reply has not come yet, the path is worked out from the unique name;
        // without that name either, there is no request to address.
        const std::optional<std::string> path = request_ ? request_ : expected_path();
        if (!done_ && path) {
            DBusMessage* close = d.message_new_method_call(PORTAL, path->c_str(), REQUEST, "Close");
            if (close) {
                d.message_set_no_reply(close, TRUE);
                send(connection_, close);
                // Waits until the queue is written, since closing the connection right below would
                // otherwise lose the Close.
                d.connection_flush(connection_);
            }
        }
    }
    // libdbus requires a private connection to be closed before its last reference is dropped.
    d.connection_close(connection_);
    d.connection_unref(connection_);
}

// Builds the path by the portal's convention: the unique name without its colon and with dots as
// underscores, then the token. A connection named ":1.42" gives the prefix followed by "1_42/" and
// the token.
std::optional<std::string> PortalDialog::expected_path() const {
    if (!unique_name_) return std::nullopt;
    std::string sender;
    for (const char c : *unique_name_) {
        if (c == ':') continue;
        sender.push_back(c == '.' ? '_' : c);
    }
    return std::string(REQUEST_PREFIX) + sender + "/" + token_;
}

std::optional<DialogAnswer> PortalDialog::poll() {
    // The answer is given once; later polls report none and leave the connection alone.
    if (done_) return std::nullopt;
    const dbus::Dbus& d = lib();
    if (!d.connection_read_write(connection_, 0) || !d.connection_get_is_connected(connection_)) {
        done_ = true;
        // Without a request path no dialog is known to have been shown, so this is an error. With
        // one, the dialog was accepted and its loss counts as a cancel.
        if (!request_) return DialogAnswer(common::fail("the session bus closed the connection"));
        return DialogAnswer(std::nullopt);
    }
    // Replies that merely fill in unique_name_ or request_ do not end the loop, so one poll can go
    // from Hello's reply to the answer.
    while (DBusMessage* message = d.connection_pop_message(connection_)) {
        MessageRef ref{message};
        if (auto answer = take(message)) {
            done_ = true;
            return answer;
        }
    }
    // Applies only until request_ is known; after that the user may leave the dialog open for as
    // long as they like. The steady clock keeps changes of the system time out of it.
    if (!request_ && std::chrono::steady_clock::now() - started_ > CALL_TIMEOUT) {
        done_ = true;
        return DialogAnswer(common::fail("the desktop portal did not answer"));
    }
    return std::nullopt;
}

// Handles one message for both poll and the destructor. It records names and paths in the members
// and gives a value only when the message settles the dialog; the caller sets done_ and releases
// the message.
std::optional<DialogAnswer> PortalDialog::take(DBusMessage* message) {
    const dbus::Dbus& d = lib();
    const int type = d.message_get_type(message);
    if (type == DBUS_MESSAGE_TYPE_METHOD_RETURN || type == DBUS_MESSAGE_TYPE_ERROR) {
        const std::uint32_t serial = d.message_get_reply_serial(message);
        // A reply to anything else says nothing about this dialog. An error reply to either of the
        // two ends it, since without Hello the call cannot succeed.
        if (serial != hello_ && serial != call_) return std::nullopt;
        if (type == DBUS_MESSAGE_TYPE_ERROR) {
            const std::optional<std::string> why = first_string(message);
            return DialogAnswer(
                common::fail("the desktop portal refused the dialog" + (why ? ": " + *why : "")));
        }
        (serial == hello_ ? unique_name_ : request_) = first_string(message);
        // Neither reply is the user's answer: Hello's gave the unique name and the call's the
        // request path, while the choice comes in the Response signal.
        return std::nullopt;
    }
    if (type != DBUS_MESSAGE_TYPE_SIGNAL) return std::nullopt;
    const char* interface = d.message_get_interface(message);
    const char* member = d.message_get_member(message);
    const char* path = d.message_get_path(message);
    if (!interface || !member || !path || std::strcmp(interface, REQUEST) != 0 ||
        std::strcmp(member, "Response") != 0)
        return std::nullopt;
    const std::string_view p(path);
    // The match rule covers the whole request namespace, so the path must be checked here. A known
    // path has to match exactly; before that, the prefix and this dialog's token decide.
    if (request_ ? p != *request_ : !(p.starts_with(REQUEST_PREFIX) && p.ends_with("/" + token_)))
        return std::nullopt;
    if (!request_) request_ = std::string(p);

    DBusMessageIter args;
    // Starting at 2 makes a Response without a leading number count as ended. It also means that a
    // 0 below can only have been read from the message, so args is set and stands at the results.
    std::uint32_t response = 2;
    if (d.message_iter_init(message, &args) && d.message_iter_get_arg_type(&args) == DBUS_TYPE_UINT32) {
        d.message_iter_get_basic(&args, &response);
        d.message_iter_next(&args);
    }
    // 0: chosen; 1: cancelled; 2: ended some other way.
    if (response != 0) return DialogAnswer(std::nullopt);
    const std::optional<std::string> uri = first_uri(args);
    // A choice without a usable URI is passed on as no file, the same answer as a cancel.
    if (!uri) return DialogAnswer(std::nullopt);
    return DialogAnswer(file_uri_path(*uri));
}

}  // namespace loomwright_host_native::dialog
