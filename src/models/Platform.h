#pragma once
// Device platforms. Nothing stores or sends one; the cases have no raw values of their own.

enum class Platform {
    mac,
    pc,
    iphone,
    ipad,
    android,
};
