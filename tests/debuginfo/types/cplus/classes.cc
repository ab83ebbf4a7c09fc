// classes.cc: the C++ declarations that classes.ir models, as a front end would see them. The
// vtable indexes of the front end that writes classes.ir start at 2, so draw is 2 and erase 3.
class Base {
  public:
    int id;
};

class Shape : public Base {
  public:
    typedef int coord;
    enum Kind { Round, Square = 4 };
    int area(int scale);
    virtual int draw();
    virtual void erase() = 0;
    static int count;
    coord x;
  protected:
    Kind kind;
  private:
    int secret;
};

int Shape::count = 7;

int Shape::area(int scale)
{
    return scale * 3;
}

template <class T = int, int N = 2> struct Vec {
    T v[N];
};

// The front end names the instance made of the defaults without arguments: Vec<>.
Vec<int, 4> vi;
Vec<> vd;
Shape *sp;
