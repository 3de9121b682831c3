#pragma once

// How a test names the card of the fake storage system as the platform names a card: a drive
// letter where letters name cards (Windows), a device path elsewhere.
const char* FakeCardName();
