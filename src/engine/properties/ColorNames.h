// The colour names of stored properties and scripts ("clRed", "clInfoBk")
// and their values: BGR integers, or negative values for the system colours
// (0xFF000000 | index) that a facade resolves against the palette.
#pragma once

#include <QString>

#include <optional>

class ColorNames
{
public:
    static std::optional<qint32> value(const QString &name);
    // The system colour index of a negative colour value, or -1.
    static int systemIndex(qint32 colour);
    // Calls f(name, value) for every known colour.
    template<typename F>
    static void forEach(F f);

private:
    struct Entry
    {
        const char *name;
        qint32 value;
    };
    static const Entry *entries(int &count);
};

template<typename F>
void ColorNames::forEach(F f)
{
    int count = 0;
    const Entry *e = entries(count);
    for (int i = 0; i < count; ++i)
        f(QString::fromLatin1(e[i].name), e[i].value);
}
