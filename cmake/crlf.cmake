# cmake -DIN=FILE -DOUT=FILE -P crlf.cmake: a text file with CR LF line ends, as Windows'
# own editors show it; a line that already ends in CR LF gets no second CR.
file(READ "${IN}" text)
string(REPLACE "\r\n" "\n" text "${text}")
string(REPLACE "\n" "\r\n" text "${text}")
file(WRITE "${OUT}" "${text}")
