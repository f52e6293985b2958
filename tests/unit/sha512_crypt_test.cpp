#include <gtest/gtest.h>

#include "platform/crypto.h"

namespace vantorel {
namespace {

// Hashes the C library's crypt(3) gives for the same password and salt: a long salt is cut,
// an empty password and one longer than a digest take the other paths of the algorithm.
TEST(Sha512Crypt, AgreesWithTheCLibrary) {
    struct Case {
        std::string password;
        std::string salt;
        std::string hash;
    };
    const Case cases[] = {
        {"Hello world!", "saltstring",
         "$6$saltstring$svn8UoSVapNtMuq1ukKS4tPQd8iKwSMHWjl/"
         "O817G3uBnIFNjnQJuesI68u4OTLiBFdcbYEdFCoEOfaS35inz1"},
        {"This is just a test", "toolongsaltstring",
         "$6$toolongsaltstrin$lQ8jolhgVRVhY4b5pZKaysCLi0QBxGoNeKQzQ3glMhwllF7oGDZxUhx1yxdYcz/"
         "e1JSbq3y6JMxxl8audkUEm0"},
        {"", "./",
         "$6$./"
         "$FbR7DI9yDJSU2NYXWEiRakMZHZO7qodwYPZ0dVOdN.n8VCk0AkpBGTuKRC4D5zkyxFslyPAMuR6lxZmMm1zo01"},
        {std::string(100, 'a'), "abc",
         "$6$abc$FkpbNOIkHyAHIChK9SNUjbYaxCh7haw.ivbjpfUnH032hfvVOz.GO3vNNFSKOUMO9UqjP/"
         "pf.1ALLF/IHcoRd."},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Sha512Crypt(c.password, c.salt), c.hash) << c.password;
}

}  // namespace
}  // namespace vantorel
