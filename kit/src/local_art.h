// A file's ANSI and AVATAR codes acted on for the sysop's screen, which shows what the caller's
// terminal does: colours, cursor moves, clears and repeats; other sequences are left out.
#pragma once

#include <cstddef>
#include <cstdint>

namespace kit::local_art {

class Screen {
  public:
    // avatar: the caller takes AVATAR codes, so bytes 22 and 25 start them here too.
    explicit Screen(bool avatar) : avatar_(avatar) {}

    // Takes bytes as they come; a sequence may be cut anywhere between calls.
    void feed(const uint8_t* bytes, size_t size);

    // The attribute the file's codes left.
    uint8_t attribute() const { return attribute_; }

  private:
    void byte(uint8_t b);
    void ansi_final(uint8_t final);
    void select_graphic();
    void text(uint8_t b);

    enum class State : uint8_t { Text, Escape, Csi, Avatar, AvatarArgs, Repeat };
    bool avatar_;
    State state_ = State::Text;
    static constexpr int kMostParameters = 16;
    int parameters_[kMostParameters] = {};
    int count_ = 0;         // parameters started
    uint8_t args_[2] = {};  // an AVATAR command's argument bytes
    int args_needed_ = 0;
    int args_have_ = 0;
    uint8_t command_ = 0;
    uint8_t attribute_ = 7;
    int saved_x_ = 1;
    int saved_y_ = 1;
};

}  // namespace kit::local_art
