#!/bin/sh
# Shell sample
export PATH
NAME=world
if [ -n "$NAME" ]; then
  echo "hello $NAME and ${NAME}s" # greet
  echo 'no $expansion here'
fi
for f in *.txt; do echo $f; done
case $1 in
  a) echo \" not a string \" ;;
esac
