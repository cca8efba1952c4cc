/*
 * Looks up the input devices of an X server through XInput 2 and moves slave devices off and onto
 * masters. Each lookup fetches the whole device list anew, so a result is a snapshot that later
 * changes on the server do not reach. detach and attach each build one hierarchy change and pass
 * it to change(), which waits for the server's answer.
 */
#include "X11Devices.h"

#include <xcb/xinput.h>

#include <cstdlib>
#include <memory>

namespace hx {

namespace {

// XCB allocates replies and errors with malloc and leaves them to the caller, hence free as the
// deleter.
template <typename T> using XcbReply = std::unique_ptr<T, decltype(&std::free)>;

X11DeviceInfo describe(const xcb_input_xi_device_info_t* info)
{
    X11DeviceInfo d;
    d.id = info->deviceid;
    d.type = info->type;
    d.attachment = info->attachment;
    // The name in the reply has a length and no terminating null, so it must be copied by that
    // length.
    d.name.assign(xcb_input_xi_device_info_name(info), xcb_input_xi_device_info_name_length(info));
    // Class records differ in length, so only the iterator can step through them. The type is
    // checked before the cast, because the valuator fields exist in that kind of record alone.
    for (auto it = xcb_input_xi_device_info_classes_iterator(info); it.rem; xcb_input_device_class_next(&it)) {
        if (it.data->type != XCB_INPUT_DEVICE_CLASS_TYPE_VALUATOR)
            continue;
        auto* valuator = reinterpret_cast<const xcb_input_valuator_class_t*>(it.data);
        // Only the first two axes are recorded, which also keeps the index in range.
        if (valuator->number < 2)
            d.relative[valuator->number] = valuator->mode == XCB_INPUT_VALUATOR_MODE_RELATIVE;
    }
    return d;
}

} // namespace

bool X11DeviceInfo::master() const
{
    return type == XCB_INPUT_DEVICE_TYPE_MASTER_POINTER || type == XCB_INPUT_DEVICE_TYPE_MASTER_KEYBOARD;
}

bool X11DeviceInfo::floating() const
{
    return type == XCB_INPUT_DEVICE_TYPE_FLOATING_SLAVE;
}

std::optional<X11DeviceInfo> X11Devices::lookup(int id, const std::string* name) const
{
    // Sends the query and blocks for its reply. A failed query gives the same empty result as a
    // device that was not found.
    XcbReply<xcb_input_xi_query_device_reply_t> reply(
        xcb_input_xi_query_device_reply(
            m_connection, xcb_input_xi_query_device(m_connection, XCB_INPUT_DEVICE_ALL), nullptr),
        &std::free);
    if (!reply)
        return std::nullopt;
    std::optional<X11DeviceInfo> found;
    for (auto it = xcb_input_xi_query_device_infos_iterator(reply.get()); it.rem; xcb_input_xi_device_info_next(&it)) {
        X11DeviceInfo d = describe(it.data);
        // With a name given, the id is ignored; find passes 0 for it then.
        bool match = name ? d.name == *name : d.id == id;
        // A name can be both a master's and a slave's: the slave is the
        // device of its own.
        if (match && (!found || (found->master() && !d.master())))
            found = d;
    }
    return found;
}

std::optional<X11DeviceInfo> X11Devices::find(const std::string& spec) const
{
    // A setting such as id=12 selects by number, and other text is compared as a whole device
    // name. A device whose name starts with id= can thus be reached by its number only.
    if (spec.rfind("id=", 0) == 0) {
        char* end = nullptr;
        long id = std::strtol(spec.c_str() + 3, &end, 10);
        // The number must fill the rest of the text, so id= and id=12x are both refused. Ids 0 and
        // 1 stand for all devices and all masters in XInput 2, and device ids have 16 bits.
        if (end == spec.c_str() + 3 || *end != '\0' || id < 2 || id > 0xFFFF)
            return std::nullopt;
        return lookup(static_cast<int>(id), nullptr);
    }
    return lookup(0, &spec);
}

std::optional<X11DeviceInfo> X11Devices::query(int id) const
{
    return lookup(id, nullptr);
}

bool X11Devices::change(const void* request, int* error) const
{
    // The checked form keeps an error for xcb_request_check below instead of sending it to the
    // event queue.
    xcb_void_cookie_t cookie = xcb_input_xi_change_hierarchy_checked(
        m_connection, 1, static_cast<const xcb_input_hierarchy_change_t*>(request));
    XcbReply<xcb_generic_error_t> e(xcb_request_check(m_connection, cookie), &std::free);
    // The code is written on success too, as 0.
    if (error)
        *error = e ? e->error_code : 0;
    return !e;
}

bool X11Devices::detach(int id, int* error) const
{
    xcb_input_detach_slave_t request {};
    request.type = XCB_INPUT_HIERARCHY_CHANGE_TYPE_DETACH_SLAVE;
    // The protocol counts lengths in units of four bytes, so this 8-byte request has length 2.
    request.len = sizeof request / 4;
    request.deviceid = static_cast<xcb_input_device_id_t>(id);
    return change(&request, error);
}

bool X11Devices::attach(int id, int master, int* error) const
{
    // The master's id is not checked here; a wrong one comes back as the server's error through
    // change().
    xcb_input_attach_slave_t request {};
    request.type = XCB_INPUT_HIERARCHY_CHANGE_TYPE_ATTACH_SLAVE;
    request.len = sizeof request / 4;
    request.deviceid = static_cast<xcb_input_device_id_t>(id);
    request.master = static_cast<xcb_input_device_id_t>(master);
    return change(&request, error);
}

} // namespace hx
