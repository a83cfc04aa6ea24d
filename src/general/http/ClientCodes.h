#pragma once
// Raw values of the client and media-kit kinds that requests carry ("source", "sdk_type").

namespace ClientCode {
constexpr int student4Mac = 9;
constexpr int teacher4Mac = 10;
} // namespace ClientCode

namespace VideoSDKCode {
constexpr int tencent = 1;
constexpr int agora = 2;
} // namespace VideoSDKCode
