#pragma once
// A reference-counted cell with borrow checks.
//
// Editor-side objects are shared by the instance, the open window and the
// panels that outlive a single call. Shared<T> gives each holder a reference
// and checks every use: any number of readers, or one writer, at a time. A
// borrow that would break that rule fails with a message instead of racing
// or deadlocking; callers turn it into a failed host call (borrow and
// borrow_mut answer a Result; read and write throw Broken). Single-threaded:
// the editor side runs on the host's main thread only.
#include <cstdint>
#include <memory>
#include <string>
#include <utility>

#include "common/error.hpp"

namespace common {

template <class T>
class Shared {
    struct Cell {
        template <class... A>
        explicit Cell(A&&... a) : value(std::forward<A>(a)...) {}
        T value;
        std::int32_t readers = 0;  // -1 while mutably borrowed
    };

public:
    // A read guard: the cell stays readable by others, not writable. Like the
    // write guard it shares ownership of the cell, so the value outlives the
    // guard even when the last handle is dropped while it is borrowed.
    class Ref {
    public:
        Ref(Ref&& o) noexcept : cell_(std::exchange(o.cell_, nullptr)) {}
        Ref(const Ref&) = delete;
        Ref& operator=(const Ref&) = delete;
        Ref& operator=(Ref&&) = delete;
        ~Ref() {
            if (cell_) --cell_->readers;
        }
        const T& operator*() const { return cell_->value; }
        const T* operator->() const { return &cell_->value; }

    private:
        friend class Shared;
        explicit Ref(std::shared_ptr<Cell> c) : cell_(std::move(c)) { ++cell_->readers; }
        std::shared_ptr<Cell> cell_;
    };

    // A write guard: nobody else may read or write while it lives.
    class RefMut {
    public:
        RefMut(RefMut&& o) noexcept : cell_(std::exchange(o.cell_, nullptr)) {}
        RefMut(const RefMut&) = delete;
        RefMut& operator=(const RefMut&) = delete;
        RefMut& operator=(RefMut&&) = delete;
        ~RefMut() { release(); }
        T& operator*() const { return cell_->value; }
        T* operator->() const { return &cell_->value; }
        // Gives the cell back before the guard's end; the guard then guards
        // nothing and must not be dereferenced.
        void release() noexcept {
            if (cell_) cell_->readers = 0;
            cell_.reset();
        }

    private:
        friend class Shared;
        explicit RefMut(std::shared_ptr<Cell> c) : cell_(std::move(c)) { cell_->readers = -1; }
        std::shared_ptr<Cell> cell_;
    };

    template <class... A>
    static Shared make(A&&... a) {
        Shared s;
        s.cell_ = std::make_shared<Cell>(std::forward<A>(a)...);
        s.busy_ = "value is busy";
        return s;
    }

    // The same, with the text a failed borrow reports (for example "editor state is busy").
    template <class... A>
    static Shared make_named(std::string busy, A&&... a) {
        Shared s = make(std::forward<A>(a)...);
        s.busy_ = std::move(busy);
        return s;
    }

    // A handle that does not keep the cell: lock() gives a handle of it while
    // some handle or guard keeps it, and an empty one after.
    class Weak {
    public:
        Weak() = default;
        Shared lock() const {
            Shared s;
            s.cell_ = cell_.lock();
            if (s.cell_) s.busy_ = busy_;
            return s;
        }

    private:
        friend class Shared;
        std::weak_ptr<Cell> cell_;
        std::string busy_;
    };

    Shared() = default;

    Weak weak() const {
        Weak w;
        w.cell_ = cell_;
        w.busy_ = busy_;
        return w;
    }

    explicit operator bool() const { return static_cast<bool>(cell_); }
    // Handles and live guards of the cell (weak handles do not count).
    long holders() const { return cell_.use_count(); }
    bool same_as(const Shared& o) const { return cell_ == o.cell_; }
    bool busy() const { return cell_ && cell_->readers != 0; }

    Result<Ref> borrow() const {
        if (!cell_) return fail("value is gone");
        if (cell_->readers < 0) return fail(busy_);
        return Ref(cell_);
    }

    Result<RefMut> borrow_mut() const {
        if (!cell_) return fail("value is gone");
        if (cell_->readers != 0) return fail(busy_);
        return RefMut(cell_);
    }

    // The borrows for wiring that cannot fail: a cell that is gone or busy
    // here is a fault of the program, and throws Broken with the text a
    // failed borrow reports.
    Ref read() const {
        Result<Ref> r = borrow();
        if (!r) throw Broken(r.error());
        return std::move(*r);
    }

    RefMut write() const {
        Result<RefMut> r = borrow_mut();
        if (!r) throw Broken(r.error());
        return std::move(*r);
    }

private:
    std::shared_ptr<Cell> cell_;
    std::string busy_;
};

}  // namespace common
