// Small owners for GLib resources. Each constructor says what it does with
// the reference it is given: `adopt` takes over a reference the caller owns
// (a "transfer full" result), `add_ref` takes a new reference of its own
// (a "transfer none" result the owner must keep alive).
#pragma once

#include <glib-object.h>

#include <utility>

namespace kavro::platform::gtk {

// One reference to a GObject (or anything released with g_object_unref).
template <class T>
class GObjectPtr {
public:
    GObjectPtr() = default;
    static GObjectPtr adopt(T* object) { return GObjectPtr(object); }
    static GObjectPtr add_ref(T* object) {
        if (object) g_object_ref(object);
        return GObjectPtr(object);
    }

    GObjectPtr(GObjectPtr&& other) noexcept : object_(std::exchange(other.object_, nullptr)) {}
    GObjectPtr& operator=(GObjectPtr&& other) noexcept {
        if (this != &other) reset(std::exchange(other.object_, nullptr));
        return *this;
    }
    GObjectPtr(const GObjectPtr& other) : object_(other.object_) {
        if (object_) g_object_ref(object_);
    }
    GObjectPtr& operator=(const GObjectPtr& other) {
        if (this != &other) *this = add_ref(other.object_);
        return *this;
    }
    ~GObjectPtr() { reset(); }

    T* get() const { return object_; }
    T* operator->() const { return object_; }
    explicit operator bool() const { return object_ != nullptr; }
    // Gives the reference away (to a "transfer full" parameter).
    T* release() { return std::exchange(object_, nullptr); }
    void reset(T* adopted = nullptr) {
        if (T* old = std::exchange(object_, adopted)) g_object_unref(old);
    }

private:
    explicit GObjectPtr(T* object) : object_(object) {}
    T* object_ = nullptr;
};

// Generic owner for a pointer released with a free function (GError, GBytes,
// GVariant, g_free'd text, ...). Always adopts.
template <class T, void (*Free)(T*)>
class GOwned {
public:
    GOwned() = default;
    explicit GOwned(T* adopted) : value_(adopted) {}
    GOwned(GOwned&& other) noexcept : value_(std::exchange(other.value_, nullptr)) {}
    GOwned& operator=(GOwned&& other) noexcept {
        if (this != &other) reset(std::exchange(other.value_, nullptr));
        return *this;
    }
    GOwned(const GOwned&) = delete;
    GOwned& operator=(const GOwned&) = delete;
    ~GOwned() { reset(); }

    T* get() const { return value_; }
    T* operator->() const { return value_; }
    explicit operator bool() const { return value_ != nullptr; }
    T** out() {
        reset();
        return &value_;
    }
    T* release() { return std::exchange(value_, nullptr); }
    void reset(T* adopted = nullptr) {
        if (T* old = std::exchange(value_, adopted)) Free(old);
    }

private:
    T* value_ = nullptr;
};

inline void free_text(char* text) { g_free(text); }
using GText = GOwned<char, free_text>;
using GErrorPtr = GOwned<GError, g_error_free>;
using GBytesPtr = GOwned<GBytes, g_bytes_unref>;
using GVariantPtr = GOwned<GVariant, g_variant_unref>;

}  // namespace kavro::platform::gtk
