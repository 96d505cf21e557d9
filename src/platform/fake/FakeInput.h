#pragma once

#include "platform/GlobalHotkeys.h"
#include "platform/InputTrust.h"
#include "platform/KeySynthesizer.h"
#include "platform/KeyboardLayout.h"
#include "platform/ModifierState.h"

#include <map>
#include <vector>

namespace vesko {

// The copy chord reaches a scripted front application.
class FakeKeySynthesizer final : public KeySynthesizer {
public:
    bool postCopyChord() override {
        ++copyChords;
        // Runs even when available is false, so a test can pair a reported failure with a
        // clipboard that still changes.
        if (onCopyChord) onCopyChord();
        return available;
    }
    std::uint32_t copyChordKeyCode() override { return copyKeyCode; }

    std::function<void()> onCopyChord;
    bool available = true;
    int copyChords = 0;
    std::uint32_t copyKeyCode = 8; // C on a US layout
};

class FakeModifierState final : public ModifierState {
public:
    // Without a callback no modifier counts as held; with one, each query asks again, so keys can
    // be released between polls.
    std::uint32_t heldCarbonModifiers() override { return held ? held() : 0; }

    std::function<std::uint32_t()> held;
};

// Records what was asked of it; press() plays the user pressing the registered combination.
class FakeGlobalHotkeys final : public GlobalHotkeys {
public:
    struct Combination {
        std::uint32_t keyCode;
        std::uint32_t carbonModifiers;
        bool operator==(const Combination&) const = default;
    };

    bool installHandler(std::function<void()> handler) override {
        ++installs;
        // A refused install leaves an earlier handler in place, though the attempt is counted.
        if (!available) return false;
        m_handler = std::move(handler);
        return true;
    }
    void removeHandler() override {
        ++removals;
        m_handler = nullptr;
    }
    bool registerHotKey(std::uint32_t keyCode, std::uint32_t carbonModifiers) override {
        // Logged before the refusal check, so calls also holds failed attempts, in order with the
        // unregistrations.
        calls.push_back("register");
        if (!available || refuseAll) return false;
        registered.push_back({keyCode, carbonModifiers});
        return true;
    }
    void unregisterHotKey() override {
        calls.push_back("unregister");
        // Drops only the latest combination; after two registrations the first is still active and
        // press() still works.
        if (!registered.empty()) registered.pop_back();
    }

    // True when a handler ran.
    bool press() {
        if (registered.empty() || !m_handler) return false;
        m_handler();
        return true;
    }

    bool available = true;
    bool refuseAll = false;
    int installs = 0;
    int removals = 0;
    std::vector<const char*> calls;
    std::vector<Combination> registered;

private:
    std::function<void()> m_handler;
};

class FakeKeyboardLayout final : public KeyboardLayout {
public:
    std::optional<QString> character(std::uint32_t keyCode) override {
        // Counts lookups that find nothing too.
        ++queries;
        auto found = characters.find(keyCode);
        if (found == characters.end()) return std::nullopt;
        return found->second;
    }

    std::map<std::uint32_t, QString> characters;
    int queries = 0;
};

class FakeInputTrust final : public InputTrust {
public:
    bool isTrusted() override { return trusted; }
    bool trusted = true;
};

} // namespace vesko
