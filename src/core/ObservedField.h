#pragma once

namespace quorvel {

// Stores value in field and, when that changed it, emits notify of object.
template <typename Object, typename T>
void changeField(Object& object, T& field, const T& value, void (Object::*notify)())
{
    if (field == value) {
        return;
    }
    field = value;
    (object.*notify)();
}

} // namespace quorvel
